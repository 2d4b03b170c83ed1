#include "app/documents/U_ControlloSconti.h"

#include "app/core/U_ObjComuni.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

std::vector<TFatturaSconti> FattureDaControllare(const TAmbienteRecord& amb) {
    std::vector<TFatturaSconti> v;
    Lettura(*amb.Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr,
                             "Select ID_DOC, NUMDOC, DATDOC, SCONTO_CLI_TIPO, SCONTO_CLI, SCONTO_CLI_C, SCONTOC, SCONTO, "
                             "TOTSCONTO, PROBLEMA, SCONTOCAL From CONTROLLO_SCONTI Order By DATDOC, NUMDOC, ID_DOC");
        auto intero = [&](int i) { return s.IsNull(i) ? 0 : s.GetInt(i); };
        auto testo = [&](int i) { return s.IsNull(i) ? std::string() : zel::Trim(s.GetString(i)); };
        auto cifra = [&](int i) { return s.IsNull(i) ? zel::Currency() : s.GetCurrency(i); };
        while (s.Next()) {
            TFatturaSconti f;
            f.ID_DOC = intero(0);
            f.NUMDOC = intero(1);
            if (!s.IsNull(2)) f.DATDOC = s.GetDateTime(2);
            f.SCONTO_CLI_TIPO = intero(3);
            f.SCONTO_CLI = testo(4);
            f.SCONTO_CLI_C = cifra(5);
            f.SCONTOC = cifra(6);
            f.SCONTO = testo(7);
            f.TOTSCONTO = cifra(8);
            f.PROBLEMA = intero(9);
            f.SCONTOCAL = cifra(10);
            v.push_back(std::move(f));
        }
    });
    return v;
}

std::string DomandaFatturaCorretta(const TFatturaSconti& f) {
    return "cosiderare corretto il documento n°" + std::to_string(f.NUMDOC) + " del:" +
           (f.DATDOC ? zel::FormatDateTime("dd/mm/yyyy", *f.DATDOC) : std::string());
}

void ConsideraCorretta(const TAmbienteRecord& amb, int ID_DOC) {
    TTransazioneDati t(*amb.Dati);
    t.Tr().Execute("Update DOCMAST Set CP = 99 Where ID_DOC = :ID_DOC", {{"ID_DOC", ID_DOC}});
    t.Commit();
}

}  // namespace zelvora
