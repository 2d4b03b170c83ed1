#pragma once
// TFIndyMail: writes and sends one e-mail through TMyMail: sender account,
// recipients, copies, subject, attachments and text. Files handed over with
// AllegaFileCancella are deleted when the window closes, sent or not.
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionBase.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFIndyMail : public TShapedForm {
public:
    explicit TFIndyMail(zel::ui::TComponent* AOwner);
    ~TFIndyMail() override;
    void AfterConstruction() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_IndyMail.zfm

    // The customer's addresses: the preferred ones as recipients, all offered as copies.
    void SetID_CLI_indy(int id);
    void SetID_FOR_indy(int id);
    void SetID_DOC_indy(int id) { idDoc_ = id; }
    // The mail went (the window closed by its send button).
    bool Spedita() const { return spedita_; }
    void SetID_ORD_indy(int id) { idOrd_ = id; }
    void AllegaFile(const std::string& path);
    void AllegaFileCancella(const std::string& path);
    // The sender list's account (-1: none).
    void ScegliAccount(int id);

    zel::ui::TComboBox* cxDa = nullptr;
    // Recipients, copies, blind copies: each list offers addresses, the checked ones
    // receive the mail; its "+" shows the text box in which a new address is typed.
    zel::ui::TCheckListBox *cxA = nullptr, *cxCC = nullptr, *cxCCn = nullptr;
    zel::ui::TEdit *cxAEdit = nullptr, *cxCCEdit = nullptr, *cxCCNEdit = nullptr;
    zel::ui::TButton *cxAButton = nullptr, *cxCCButton = nullptr, *cxCCNButton = nullptr;
    zel::ui::TEdit* cxOggetto = nullptr;
    zel::ui::TListBox* cxAllegati = nullptr;
    zel::ui::TButton *cxAllega = nullptr, *cxCancellaAllegato = nullptr, *cxBOK = nullptr, *cxBAnnulla = nullptr;
    zel::ui::TMemo* cxTesto = nullptr;
    zel::ui::TProgressBar* cxBar = nullptr;
    // The header (addresses, subject, attachments) over the splitter, the buttons under the text.
    zel::ui::TPanel *Testata = nullptr, *Piede = nullptr;
    zel::ui::TSplitter* Divisore = nullptr;

    // The checked addresses of a list, separated by ";".
    static std::string TestoLista(const zel::ui::TCheckListBox& lista);
    // Offers the address in the list, checked when asked (an address already
    // offered is checked there rather than listed twice).
    static void AggiungiIndirizzo(zel::ui::TCheckListBox& lista, const std::string& indirizzo, bool spuntato);

    void AggiungiIndirizzoClick(zel::ui::TObject* Sender);
    void IndirizzoUscita(zel::ui::TObject* Sender);
    void SpedisciClick();
    void AnnullaClick();
    void CancellaAllegatoClick();
    // "+": a file chosen in the file dialog is attached.
    void AllegaClick();
    // Opens the attachment with the system's handler for its type.
    void ApriAllegato(const std::string& path);
    void AllegatiDoppioClick();
    void AllegatiTasto(zel::ui::Word& key, zel::ui::TShiftState shift);
    // Files dropped on the window are attached.
    void FileTrascinati(const std::vector<std::string>& files);
    // Outside the text: Enter moves to the next control (Shift+Enter back), Esc closes.
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    // The header keeps 140 pixels; the window grows when the header leaves the text too little room.
    void DivisoreSpostato(zel::ui::TObject* Sender);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Indirizzi(char chi, int id);
    // The typed address, when valid, joins its list checked; the text box goes away.
    void ConfermaIndirizzo(zel::ui::TEdit& edit);
    zel::ui::TCheckListBox& ListaDi(zel::ui::TObject* c) const;
    int Account() const;
    // The least height: 400 pixels, or the header, splitter and buttons with 44 pixels of text.
    void AdattaMinimo();
    std::vector<TVoce> conti_;
    std::vector<std::string> daCancellare_;
    int idCli_ = 0, idFor_ = 0, idDoc_ = 0, idOrd_ = 0, idCarico_ = 0;
    bool spedita_ = false;
};

TFIndyMail* ApriComposizione();

}  // namespace zelvora
