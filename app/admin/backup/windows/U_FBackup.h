#pragma once
// TFBackup ("Backup archivi"): the manual backup of the open company and the
// settings of the daily and weekly backups, the WebDAV target and the day's
// archive password, thin over TBackup and the scheduled-backup rules. Other
// windows and the main window's closing reach its unattended backup through
// IAutoBackup, which closes the window when done.
#include <array>
#include <memory>

#include "app/admin/backup/S_Backup.h"
#include "app/admin/backup/windows/U_AmbienteBackup.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// The QR code (error correction M) of a text, 4 pixels a module, black on white.
zel::ui::TBitmap CodiceQR(const std::string& testo);

class TFBackup : public TShapedForm, public IAutoBackup {
public:
    TFBackup(zel::ui::TComponent* AOwner, const TAmbienteFinestreBackup& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FBackup.zfm

    // The unattended backup into AutoBackup; the window closes afterwards.
    void Autobackup() override;
    // The same, giving the archive's path ("" when none was made).
    std::string AutobackupArchivio();

    void PaginaClick(zel::ui::TObject* Sender);
    void ManualeClick();
    void GiornalieroClick();
    void SettimanaleClick();
    void SafeSyncClick();
    void TestWebDavClick();
    void BtnOkClick();
    void BtnAnnullaClick();
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

    zel::ui::TSpeedButton *BtnManuale = nullptr, *BtnGiornaliero = nullptr, *BtnSettimanale = nullptr,
                          *BtnCloud = nullptr, *BtnPassword = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagManuale = nullptr, *PagGiornaliero = nullptr, *PagSettimanale = nullptr,
                       *PagCloud = nullptr, *PagPassword = nullptr;
    zel::ui::TEdit *cxDir = nullptr, *cxDirG = nullptr, *cxDirS = nullptr;
    zel::ui::TCheckBox *AnniPrec = nullptr, *IncludiImg = nullptr, *IncludiRep = nullptr, *SevenZip = nullptr;
    zel::ui::TDateTimePicker *DayBkTime = nullptr, *WeekBkTime = nullptr;
    zel::ui::TCheckBox *PwG = nullptr, *SevenZipG = nullptr, *IncludiRepG = nullptr, *IncludiImgG = nullptr,
                       *AnniPrecG = nullptr;
    std::array<zel::ui::TCheckBox*, 7> Giorni{};
    zel::ui::TCheckBox *PwS = nullptr, *SevenZipS = nullptr, *IncludiRepS = nullptr, *IncludiImgS = nullptr,
                       *AnniPrecS = nullptr;
    zel::ui::TCheckBox* SafeSync = nullptr;
    zel::ui::TEdit *WebDavUrl = nullptr, *SafeSyncUser = nullptr, *SafeSyncPw = nullptr;
    zel::ui::TLabel *LabPw = nullptr, *LabNotaPw = nullptr, *labINFO = nullptr, *labStatoG = nullptr, *labStatoS = nullptr;
    zel::ui::TImage* QrPw = nullptr;
    zel::ui::TProgressBar *ProgressBar1 = nullptr, *ProgressBar2 = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr, *BtnTestWebDav = nullptr;

    bool PuoiChiudere = true;
    bool ModificatoManuale = false, ModificatoGiornaliero = false, ModificatoSettimanale = false;

private:
    TImpostazioniGiornaliere Giornaliero() const;
    TImpostazioniSettimanali Settimanale() const;
    void AbilitaPagine();
    void Avvisa(const std::string& t) const;
    std::unique_ptr<IPianificatore> Pianificatore() const;

    TAmbienteFinestreBackup amb_;
    TVarGlob* g_ = nullptr;
    std::unique_ptr<TBackup> backup_;
    bool carico_ = true;  // filling the controls: no page counts as touched
};

}  // namespace zelvora
