#pragma once
// The utility object's openers of windows that belong to other parts of the
// program: the XML viewer, the report chooser, the test window, the journal-entry
// editor, the contracts and the search windows. Each is reached through the window
// registry; a class not registered yet gives the warning "<F...> non registrata".
// The windows take their arguments through the small interfaces below.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"

namespace zel::db {
class Dataset;
}

namespace zelvora {

class IFinestraXml {
public:
    virtual ~IFinestraXml() = default;
    virtual void SetXmlInput(const std::string& file) = 0;
};
class IFinestraStampa {
public:
    virtual ~IFinestraStampa() = default;
    virtual void CaricaReport(const std::string& report, const std::string& titolo) = 0;
};
class IFinestraPrimaNota {
public:
    virtual ~IFinestraPrimaNota() = default;
    virtual void Load(const std::vector<int>& ID_PN, int Anno) = 0;
};
class IFinestraContratti {
public:
    virtual ~IFinestraContratti() = default;
    virtual void SetID_CLI(int id) = 0;  // reloads that customer's contracts
    virtual void SetID_FOR(int id) = 0;  // reloads that supplier's contracts
};
class IFinestraRicerca {
public:
    virtual ~IFinestraRicerca() = default;
    virtual void SetFrmChiamante(zel::ui::TForm* frm) = 0;
    virtual void SetTipo(std::int16_t tipo) = 0;
    virtual void SetCds(zel::db::Dataset* ds) = 0;
    virtual void SetTarget(zel::db::Dataset* trg) = 0;
    virtual void SetCampoTarget(const std::string& campo) = 0;
    // Builds and opens the table's search definition.
    virtual void SetTabella(const std::string& tabella) = 0;
    virtual void SetOkCaption(const std::string& caption) = 0;
};

// A new XML viewer (TFViewXML) on `xmlFile`, not modal.
void XmlVisualizza(const std::string& xmlFile);
// The report chooser (TFStampa), freed when closed, with report `R` and its title.
void MostraReport(zel::ui::TForm* frm, const std::string& R, const std::string& titolo);
// The test window (TFTest), once.
void OpenTest();
// A new journal-entry editor (TFFormPN) on the entries of year folder Anno.
void ApriPrimaNotaNew(const std::vector<int>& ID_PN, int Anno);
void ApriPrimaNotaNew(int ID_PN, int Anno);
// The contracts window (TFContratti), once; a party of 0 is left as it is.
void apriContratti(int ID_CLI, int ID_FOR);
// A new search window (TFRicerca) on `Tabella`, not modal.
void Ricerca(zel::ui::TForm* frm, const std::string& Tabella, zel::db::Dataset* ds, std::int16_t tipo);
// The same that inserts what is picked into field `Campo` of `trg` ("Inserisci").
void RicercaInserisci(zel::ui::TForm* frm, const std::string& Tabella, const std::string& Campo, zel::db::Dataset* trg);

}  // namespace zelvora
