#pragma once
// TFSelezioneAnno "Selezione Anno": the company's year databases, Dati and Anno1
// to Anno19, and ">>>>" on a row that opened switches the program to that year.
// Opened by the main window's "Selezione anno"; freed when closed.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/vat/U_SelezioneAnno.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFSelezioneAnno (command "FSelezioneAnno") with the dispatcher's window registry.
void RegistraFinestraSelezioneAnno();

class TFSelezioneAnno : public TShapedForm {
public:
    // `main`: the main window the switch changes (the program's: FormMain).
    TFSelezioneAnno(zel::ui::TComponent* AOwner, const TAmbienteDati& amb, IFinestraAnno& main);
    ~TFSelezioneAnno() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_SelezioneAnno.zfm

    zel::ui::TDataSource* DsAnni = nullptr;
    zel::ui::TDBGrid* cxGAnni = nullptr;
    zel::ui::TLabel* st = nullptr;

    void FormClose(zel::ui::TCloseAction& Action);
    void CaricaAnni();
    // ">>>>" of the row: a year whose database did not open is not offered.
    void cxBotPassaPropertiesButtonClick();
    bool PassaAllAnno(const std::string& anno);

    zel::db::Dataset& cds() { return cds_; }
    static constexpr int ColonnaPassa = 1;

private:
    TAmbienteDati amb_;
    IFinestraAnno& main_;
    std::vector<TAnnoAzienda> anni_;
    zel::db::Dataset cds_;
    TCartellaDati aperta_ = cdDati;  // the year open when the window opened
};

}  // namespace zelvora
