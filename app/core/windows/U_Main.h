#pragma once
// TFormMain: the main window, a narrow skinned bar at the top of the screen
// with the drop-down menus and six bars of glyph buttons. It builds the settings
// objects, lays the bars out, and routes every command through ApriFinestraNew,
// which opens the command's window by name. On a client workstation the user's
// rights mask disables the commands the user may not use.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ZelFunctionDB.h"
#include "app/core/U_ZelRisorseGrafiche.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

namespace zelvora {

// What the main window needs from parts of the program that plug in around it.
// Every member may stay empty.
struct TAmbienteMain {
    // The first name of the server's user record `usr` (the rights number as
    // text); nullopt when the server has no such user. Raises on any error.
    // Empty: the database server's security service, as the logged-in user.
    std::function<std::optional<std::string>(const std::string& usr, const std::string& pw)> LeggiPermessi;
    // The company choice of a multi-company installation (modal).
    std::function<void(TVarGlob&)> ScegliAzienda;
    // The database of the main connection changed / the connection must close.
    std::function<void(const std::string& database)> ImpostaDatabase;
    std::function<void()> ChiudiDati;
    // Stops the user service at close (when the workstation asks for it).
    std::function<void()> FermaServizioUtente;
    // Opens a web address or a document; empty: the system's allow-listed opener.
    std::function<void(const std::string&)> ApriUrl;
    // Checks an update package's signature; empty: no package counts as
    // verified, so none is ever installed.
    std::function<bool(const std::string& file)> VerificaFirma;
    // Installs a verified package and starts the program again; true when the
    // program must end now. Empty: nothing is installed.
    std::function<bool(const std::string& file)> AvviaInstallatore;
    // On a client workstation, the server's shares this user connected before,
    // connected again (`zelDir`, the settings folder; `radice`, the shares' mount
    // point). Empty: they are reached as the system mounts them.
    std::function<void(const std::string& zelDir, const std::string& radice)> RicollegaCondivisioni;
    // Opens the main connection when it is not open (the login and the
    // post-connect sequence run); false when it could not. Empty: nothing to open.
    std::function<bool()> ConnettiDati;
    // Before the e-shop orders window: the background worker answers its boot
    // information, then `apri` runs on the GUI thread; when the worker fails,
    // `apri` never runs and the failure is reported. Empty: the window opens at once.
    std::function<void(std::function<void()> apri)> PrimaDegliOrdini;
    // The database server of this machine, whose ports a WAN server role opens.
    TServerFirebird ServerFirebird;
    // The setup tool's machine-level actions of a role change: the companies'
    // aliases and shares for a server role (`condividi`), the shares removed when
    // the server role is left (`togli`). Empty: none.
    std::function<void(bool condividi, bool togli)> AzioniAdmin;
    // The manual download page offered for a damaged update.
    std::string UrlDownload = "https://www.zelvora.it/download";
};

// Number of positions of the action list (bit k of the rights mask is position k).
inline constexpr int NumeroAzioni = 61;
inline constexpr int PosizioneRiservata = 44;

struct TDescrizioneAzione {
    std::string_view Nome, Categoria, Caption;
};
// The action list's positions in order (position 44: empty name).
const std::array<TDescrizioneAzione, NumeroAzioni>& DescrizioneAzioni();
// The window names the dispatcher knows, in the order it compares them.
const std::vector<std::string_view>& NomiFinestreDispatcher();

// The 64-character mask of a decimal rights number: character k + 1 holds bit k.
// Raises zel::ConvertError when the text is not a whole number from 0 to 2^64 - 1.
std::string PermessiDaNumero(std::string_view numero);

class TFormMain : public TShapedForm {
public:
    // "Autorizzazioni di accesso", modal, on the database server's users.
    void MostraUtenti();
    explicit TFormMain(zel::ui::TComponent* AOwner, TAmbienteMain ambiente = {});
    ~TFormMain() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Main.zfm

    // ---- interface used by other windows
    void ApriFinestraNew(std::string_view NuovaF);
    void ActionExecute(zel::ui::TObject* Sender);
    void ZelBitBtnClick(zel::ui::TObject* Sender);
    void CaricaPermessi();
    void AbilitaTuttiMenu();
    // The year switch: the main connection closes, is pointed at `cartella` and
    // opens again as at start (login and post-connect sequence); false when it did not.
    bool ConnettiCartella(TCartellaDati cartella);
    // After a switch: the caption, AzP (a past year is open) and "Crea il nuovo
    // anno", off on a past year and back as it was on the current one.
    void ImpostaAnno(bool corrente, const std::string& caption);

    // ---- handlers
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);
    void MenuConfigClick(zel::ui::TObject* Sender);
    void Pulsantipredefiniti1Click();
    void ApplicationEvents1Deactivate();
    void DatiAfterDisconnect();
    void DisponiPulsanti();
    void BackupAutomaticoChiusura();

    // ---- state read by other parts
    bool Fconnesso = false;
    bool Maxim = false;
    bool GestioneCartellaOn = false;

    // ---- components
    zel::ui::TActionList* ActionList1 = nullptr;
    std::array<zel::ui::TAction*, NumeroAzioni> Azioni{};
    zel::ui::TToolBar* ToolBarMenu = nullptr;
    std::array<zel::ui::TToolBar*, 6> Barre{};  // Servizi, Contabilita, Vendite, Magazzino, Archivi, Help
    zel::ui::TPopupMenu* ConfigMenu = nullptr;
    zel::ui::TImageList* ImageList1 = nullptr;
    std::vector<ZelBitBtn*> Pulsanti;  // in creation order

    zel::ui::TAction* Azione(std::string_view nome) const;
    ZelBitBtn* Pulsante(std::string_view nome) const;  // "ZelBitBtnBackup"

    // ---- settings objects (from FormCreate to FormClose)
    TVariabiliINI* VariabiliINI() const { return varIni_.get(); }
    TVarGlob* VarGlob() const { return varGlob_.get(); }
    TZelBmp* ZelBmp() const { return zelBmp_.get(); }

protected:
    void Resized(int oldWidth, int oldHeight) override;

private:
    void CreaOggettiGlobali();
    void CaricaGlifiPulsanti();
    void LeggiVisibilita();
    int PulsantiVisibiliSulleBarre() const;
    void ApplicaMaschera(const std::string& maschera, bool scriviPec);
    void ApriClasse(std::string_view NuovaF, std::string_view classe);
    std::string LeggiUrl(std::string_view chiave, std::string_view predefinito) const;
    void Apri(const std::string& url);
    // The program update left by another workstation (at creation).
    void CercaAggiornamentoAvvio();
    // The role change's work (TVarGlob::SetTipoLan): the server shows the users and
    // their rights, a client connects through the client window; whether accepted.
    bool AttivaRuolo(TTipoLan nuovo, TTipoLan vecchio);

    TAmbienteMain amb_;
    std::unique_ptr<TVariabiliINI> varIni_;
    std::unique_ptr<TVarGlob> varGlob_;
    std::unique_ptr<TZelBmp> zelBmp_;
    bool inLayout_ = false;
    bool creaAnnoPrima_ = true;  // "Crea il nuovo anno" on the current year
};

// The one main window (nullptr before start-up and after it closed).
extern TFormMain* FormMain;

}  // namespace zelvora
