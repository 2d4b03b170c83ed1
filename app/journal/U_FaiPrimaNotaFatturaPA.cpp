/*
 * Decides whether a stored document needs an electronic invoice and, if so, passes its key to the
 * caller's builder. One overload of FatturaPADovuta judges plain values; the other reads the
 * document and its destination and hands them to the first. Type 10 is settled in the reading
 * overload, because it may depend on the documents billed into it. FatturaElettronica calls the
 * builder only after its read has returned.
 */
#include "app/journal/U_FaiPrimaNotaFatturaPA.h"

#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {
namespace {

// Characters, not bytes: an office code is counted as the user typed it.
std::size_t Caratteri(const std::string& s) {
    std::size_t n = 0;
    // In UTF-8 a continuation byte has the form 10xxxxxx; skipping those counts characters, so "è"
    // takes two bytes but adds one.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string CodiceDestinatarioDocumento(const std::string& delDocumento, const std::string& dellaDestinazione) {
    const std::string c = zel::Trim(delDocumento);
    return c.empty() ? zel::Trim(dellaDestinazione) : c;
}

bool FatturaPADovuta(int ID_TIPODOC, bool b2b, const std::string& CUP, const std::string& CIG,
                     const std::string& CODICE_UNIVOCO_UFFICIO) {
    if (!b2b) return false;
    switch (ID_TIPODOC) {
        case 2: case 4: case 5: case 10: case 16: return true;
        case 7:
            // The codes are joined so that either one alone is enough. The office code must have
            // exactly six characters: a seven-character one does not qualify.
            return !(zel::Trim(CUP) + zel::Trim(CIG)).empty() || Caratteri(zel::Trim(CODICE_UNIVOCO_UFFICIO)) == 6;
        default: return false;
    }
}

bool FatturaPADovuta(zel::db::Transaction& tr, int ID_DOC, bool b2b) {
    int tipo = 0;
    {
        zel::db::Statement s(tr, "Select ID_TIPODOC From DOCMAST Where ID_DOC = :D");
        s.Set("D", ID_DOC);
        // A document that does not exist is not due.
        if (!s.Next()) return false;
        tipo = s.IsNull(0) ? 0 : static_cast<int>(s.GetInt64(0));
    }
    auto testo = [](zel::db::Statement& s, int i) { return s.IsNull(i) ? std::string() : s.GetString(i); };
    if (tipo == 10) {
        if (b2b) return true;
        zel::db::Statement s(tr,
                             "Select Distinct s.CUP, s.CIG, m.DES_CODICE_UNIVOCO_UFFICIO, s.CODICE_UNIVOCO_UFFICIO "
                             "From DOCDET r Join DOCMAST m On m.ID_DOC = r.ID_DOC "
                             "Left Join DESTINAS s On s.ID_DES = m.ID_DES Where r.ID_FATT = :D");
        s.Set("D", ID_DOC);
        // Reached only with b2b off. Type 7 and true are passed to borrow the public-office test
        // for each billed document; the first match decides.
        while (s.Next())
            if (FatturaPADovuta(7, true, testo(s, 0), testo(s, 1), CodiceDestinatarioDocumento(testo(s, 2), testo(s, 3))))
                return true;
        return false;
    }
    std::string cup, cig, ufficio;
    zel::db::Statement s(tr, "Select s.CUP, s.CIG, d.DES_CODICE_UNIVOCO_UFFICIO, s.CODICE_UNIVOCO_UFFICIO "
                             "From DOCMAST d Left Join DESTINAS s On s.ID_DES = d.ID_DES Where d.ID_DOC = :D");
    s.Set("D", ID_DOC);
    if (s.Next()) {
        cup = testo(s, 0);
        cig = testo(s, 1);
        ufficio = CodiceDestinatarioDocumento(testo(s, 2), testo(s, 3));
    }
    return FatturaPADovuta(tipo, b2b, cup, cig, ufficio);
}

bool FatturaElettronica(const TAmbienteRecord& amb, int ID_DOC, bool b2b, const std::function<void(int ID_DOC)>& costruisci) {
    bool dovuta = false;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) { dovuta = FatturaPADovuta(tr, ID_DOC, b2b); });
    if (!dovuta || !costruisci) return false;
    costruisci(ID_DOC);
    return true;
}

}  // namespace zelvora
