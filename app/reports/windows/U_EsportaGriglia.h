#pragma once
// TFEsportaGriglia: writes what a grid or a tree list of another window shows to
// a file in a chosen folder (spreadsheet, web page, text or XML). One instance,
// opened through EsportaGriglia / EsportaAlbero.
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/WindowsForms.h"
#include "app/reports/U_EsportaTabella.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// The rows a grid shows (every row of its dataset, in order), with the typed
// value behind each cell whose text is the field's own.
TTabellaEsporta TabellaDaGriglia(const zel::ui::TDBGrid& g);
// Every node of a tree list, parents before children, collapsed ones included.
TTabellaEsporta TabellaDaAlbero(zel::ui::TTreeList& a);

class TFEsportaGriglia : public TShapedForm, public IFinestraEsporta {
public:
    explicit TFEsportaGriglia(zel::ui::TComponent* AOwner);
    ~TFEsportaGriglia() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_EsportaGriglia.zfm

    zel::ui::TRadioGroup* rgFormato = nullptr;
    zel::ui::TTreeList* cxShell = nullptr;
    zel::ui::TLabel* cxNome = nullptr;
    zel::ui::TCheckBox* cxTesto = nullptr;
    zel::ui::TButton* cxEsporta = nullptr;

    void SetGriglia(zel::ui::TDBGrid* g) override;
    void SetAlbero(zel::ui::TTreeList* a) override;
    void SetTipo(const std::string& t) override { tipo = t; }
    void SetNome(const std::string& n) override;

    // The folder of the node chosen in cxShell (the first root when none is).
    std::filesystem::path CartellaScelta() const;

    void cxEsportaClick();
    void FormClose(zel::ui::TCloseAction& Action);

    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TTreeList* Albero = nullptr;
    std::string tipo = "G", Nome;

protected:
    void Notification(zel::ui::TComponent* c, zel::ui::TOperation op) override;

private:
    void Osserva(zel::ui::TComponent* vecchio, zel::ui::TComponent* nuovo);
    zel::ui::TTreeListNode* AggiungiCartella(zel::ui::TTreeListNode* padre, const std::filesystem::path& p,
                                             const std::string& testo);
    void CaricaSottocartelle(zel::ui::TTreeListNode* n);
    std::vector<std::filesystem::path> cartelle_;  // node Data - 1 indexes it
    std::vector<bool> caricate_;
};

}  // namespace zelvora
