#pragma once
// The main program's openers of shared windows: the postal-code lookup, the
// report chooser, the external order import, the account-card check, the picture
// viewer, an earlier year's journal entry and the grid/tree export; and the close
// of windows by caption. The windows of other parts come from the window registry
// ("<F...> non registrata" until registered) and take their arguments through the
// interfaces below.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"
#include "platform/ui/Forms.h"

namespace zel::db {
class Dataset;
}
namespace zel::ui {
class TDBGrid;
class TTreeList;
}  // namespace zel::ui

namespace zelvora {

class TSQLConnection;
class TVarGlob;
class TVariabiliDB;

// What the openers take from the program (set by the start-up wiring).
struct TAmbienteFinestre {
    TSQLConnection* Dati = nullptr;
    TVarGlob* VarGlob = nullptr;
    TVariabiliDB* VarDB = nullptr;
};
void ImpostaAmbienteFinestre(const TAmbienteFinestre& a);
const TAmbienteFinestre& AmbienteFinestre();

class IFinestraStampaGruppo {
public:
    virtual ~IFinestraStampaGruppo() = default;
    virtual void CaricaReport(const std::string& gruppo, const std::string& caption) = 0;
    virtual void CaricaVariabili(const std::string& riga) = 0;
};
class IFinestraSchedaContabile {
public:
    virtual ~IFinestraSchedaContabile() = default;
    virtual void Imposta(const std::string& conto, zel::TDateTime dal, zel::TDateTime al) = 0;
    virtual void Apri() = 0;
};
class IFinestraImmagine {
public:
    virtual ~IFinestraImmagine() = default;
    virtual void SetNomeImmagine(const std::string& file) = 0;
};
class IFinestraPrimaNotaSingola {
public:
    virtual ~IFinestraPrimaNotaSingola() = default;
    // Opens entry `id` on the database `conn` points at; false when it cannot.
    virtual bool Apri(int id, const zel::db::ConnectionParams& conn) = 0;
    virtual void SetEtichetta(const std::string& testo) = 0;
};
// The extra-fields window takes the table whose fields it adds.
class IFinestraCampiAggiuntivi {
public:
    virtual ~IFinestraCampiAggiuntivi() = default;
    virtual void SetTabella(const std::string& tabella) = 0;
};
class IFinestraEsporta {
public:
    virtual ~IFinestraEsporta() = default;
    virtual void SetGriglia(zel::ui::TDBGrid* g) = 0;
    virtual void SetAlbero(zel::ui::TTreeList* a) = 0;
    virtual void SetTipo(const std::string& tipo) = 0;  // "G" grid, "A" tree
    virtual void SetNome(const std::string& nome) = 0;
};

// The postal-code lookup's hand-over: the dataset and its three fields.
struct TConsegnaCap {
    zel::db::Dataset* Dataset = nullptr;
    std::string CampoCap, CampoProvincia, CampoLocalita;
};
const TConsegnaCap& ConsegnaCap();

void ApriRicercaCap(zel::db::Dataset* ds, const std::string& cap, const std::string& provincia,
                    const std::string& localita);
zel::ui::TForm* ApriStampa(const std::string& gruppo, const std::string& caption,
                           const std::vector<std::string>* variabili = nullptr);
void ChiudiFinestra(const std::string& caption);
void ApriImportaOrdiniEsterni();
void ApriControlloSchedaContabile(const std::string& conto, zel::TDateTime dal, zel::TDateTime al);
// The picture file of number n: BmpDir + prefix + n on six digits + ".Jpg".
std::string FileImmagine(const std::string& bmpDir, int n, const std::string& prefisso);
void ApriImmagine(int n, const std::string& prefisso);
// The journal entry `id` of the database `anni` fiscal years before the open one
// (0: the open one), up to the nineteenth.
void VerificaPrimaNotaAnno(int id, int anni);
void EsportaGriglia(zel::ui::TDBGrid* griglia, const std::string& nome);
void EsportaAlbero(zel::ui::TTreeList* albero, const std::string& nome);
// The extra-fields window on the entity's extension table ("AAA", "AGENTI" ...),
// unless one is open already.
void ApriCampiAggiuntivi(const std::string& entita);

}  // namespace zelvora
