#pragma once
// TFImportaFotoVerdalia ("Importa foto clienti"): the photos of a folder moved
// to the company's pictures and attached to the customers of their codes, new
// customers taken from the loyalty service; one result row per file. The folder
// is kept in Verdalia.ini.
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_ImportaFotoVerdalia.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TSQLConnection;

// Registers TFImportaFotoVerdalia by class name.
void RegistraFinestraImportaFotoVerdalia();

class TFImportaFotoVerdalia : public TShapedForm {
public:
    // `servizio` empty: the loyalty service's SOAP lookups with `recSP` and `indirizzi`.
    TFImportaFotoVerdalia(zel::ui::TComponent* AOwner, TAmbienteRecord amb, std::string cartellaProgramma,
                          rShoppingPlus recSP, TIndirizziShoppingPlus indirizzi, TCercaClienteServizio servizio = {});
    ~TFImportaFotoVerdalia() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ImportaFotoVerdalia.zfm

    zel::ui::TDataSource* DsRisultati = nullptr;
    zel::ui::TEdit* Cartella = nullptr;
    zel::ui::TButton* cxImporta = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;

    zel::db::Dataset& Risultati() { return risultati_; }
    const std::string& cartella() const { return cartella_; }

    void cxImportaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Importa();
    void Mostra(const std::vector<TRigaFotoVerdalia>& righe);

    TAmbienteRecord amb_;
    std::string cartellaProgramma_, cartella_;
    rShoppingPlus recSP;
    TCercaClienteServizio servizio_;
    zel::db::Dataset risultati_;
};

}  // namespace zelvora
