#pragma once
// TFManutenzione ("Manutenzione ed impostazioni"): the workstation's settings and
// maintenance: compaction through the backup and restore windows, the feature
// switches, the installation type, the users of the server, the user service's
// restart, the companies, the privacy check switch; a script file dropped on it
// opens the script runner. Thin over S_Manutenzione of the rules.
#include <memory>

#include "app/admin/manutenzione/windows/U_AmbienteManutenzione.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFManutenzione : public TShapedForm {
public:
    TFManutenzione(zel::ui::TComponent* AOwner, const TAmbienteManutenzione& amb);
    ~TFManutenzione() override;
    static const zel::ui::TWindowClass& Classe();  // layout: S_Manutenzione.zfm

    // Page buttons.
    void botManutenzioneclick();
    void botLinguaReteclick();
    void botAziendeclick();
    void botRegCassaclick();
    void botGdprclick();
    // Page "Manutenzione".
    void cbBetaClick();
    void cbGraficaRegCassaClick();
    void cbNuovaProduzioneClick();
    void cbNewMainClick();
    void cbContrattiClick();
    void cbRegCassaTouchClick();
    void botResetGriglieClick();
    void botTestClick();
    // The compaction of OK: false when other attachments kept it from running.
    bool Compatta();
    // Page "Lingua - Rete".
    void CambiaTipoLan();
    void AggiornaRete(TTipoLan tipo);
    void botUtentiClick();
    void botPuntiniClick();
    void botAvanzateClick();
    void botRiavvioSvcClick();
    // Page "Aziende".
    void CaricaAziende();
    void botModificaNomeClick();
    void botAggiungiAziendaClick();
    // Page "Gdpr".
    void botGdprClientiClick();
    void botGdprFornitoriClick();
    void botGdprAgentiClick();
    void cbGdprClick();

    void BtnOkClick();
    void BtnAnnullaClick();
    void FormDropFiles(zel::ui::TObject* Sender, const std::vector<std::string>& files);
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

    ZelBitBtn *botManutenzione = nullptr, *botLinguaRete = nullptr, *botAziende = nullptr, *botRegCassa = nullptr,
              *botGdpr = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagManutenzione = nullptr, *PagLinguaRete = nullptr, *PagAziende = nullptr,
                       *PagRegCassa = nullptr, *PagGdpr = nullptr;
    zel::ui::TCheckBox *cxCompattazione = nullptr, *cbBeta = nullptr, *cbGraficaRegCassa = nullptr,
                       *cbNuovaProduzione = nullptr, *cbNewMain = nullptr, *cbContratti = nullptr,
                       *cbRegCassaTouch = nullptr, *cbGdpr = nullptr;
    ZelBitBtn *botResetGriglie = nullptr, *botTest = nullptr;
    zel::ui::TComboBox* cxTipoLan = nullptr;
    ZelBitBtn *botUtenti = nullptr, *botPuntini = nullptr, *botRiavvioSvc = nullptr, *botAvanzate = nullptr;
    zel::ui::TLabel *labServerCap = nullptr, *labServer = nullptr, *labClientCap = nullptr, *labClient = nullptr;
    zel::db::Dataset Aziende;  // Numero, Azienda
    zel::ui::TDataSource* dsAziende = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    ZelBitBtn *botModificaNome = nullptr, *botAggiungiAzienda = nullptr;
    ZelBitBtn *botGdprClienti = nullptr, *botGdprFornitori = nullptr, *botGdprAgenti = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

private:
    TVarGlob& G() const;
    TVariabiliINI* Ini() const;
    void Interruttore(zel::ui::TCheckBox& box, void (TVariabiliINI::*setter)(const bool&));
    void DialogoAzienda(int numero);
    TAmbienteManutenzione amb_;
    bool apertura = true;
    bool automatismo = false;
};

}  // namespace zelvora
