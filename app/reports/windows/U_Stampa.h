#pragma once
// TFStampa: the print window of one report area: the templates of the area's
// folder ("NN-name" in the company's report folder), previewed or printed through
// the report host with the window's variables.
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFStampa : public TShapedForm {
public:
    explicit TFStampa(zel::ui::TComponent* AOwner);
    ~TFStampa() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Stampa.zfm

    // Finds the area's folder, lists its templates sorted by name, selects the first.
    void CaricaReport(const std::string& R, const std::string& Titolo);
    // One "NAME=value" line for every preview and print started here.
    void CaricaVariabili(const std::string& str) { variabili_.push_back(str); }
    const std::vector<std::string>& Variabili() const { return variabili_; }

    zel::ui::TListBox* ListaReport = nullptr;
    zel::ui::TButton *BtnDesigner = nullptr, *BtnVideo = nullptr, *BtnStampa = nullptr;
    zel::ui::TComboBox* cxStampante = nullptr;  // the system's print queues, the default first

    void BtnDesignerClick();
    void BtnVideoClick();
    void BtnStampaClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    std::string Scelto() const;
    std::string subDir_;
    std::vector<std::string> variabili_;
};

// Re-uses the print window with that caption or opens a new one for the area.
TFStampa* ApriStampa(const std::string& area, const std::string& caption, const std::vector<std::string>& variabili = {});

// The folder "NN-*" of an area in the report folder ("" when none): the last one
// enumerated wins, as the listing always did.
std::string CartellaArea(const std::string& reportDir, const std::string& area);

}  // namespace zelvora
