#pragma once
// The dialogs that ask for the extra data of a TD21 or TD22 document: the kind of
// the other management data (F24 when paid with an F24 form) and the number of
// the supplier's invoice it refers to. The two differ only in their form's text.
#include "app/core/windows/U_Messaggi.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TMsgDlgDatiTD : public TShapedForm {
public:
    zel::ui::TLabel* Testo = nullptr;
    zel::ui::TLabel* Label1 = nullptr;
    zel::ui::TLabel* Label2 = nullptr;
    zel::ui::TEdit* Edit1 = nullptr;
    zel::ui::TEdit* Edit2 = nullptr;
    ZelBitBtn* Ok = nullptr;
    ZelBitBtn* No = nullptr;
    void OKClick();
    void NOClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

protected:
    explicit TMsgDlgDatiTD(zel::ui::TComponent* AOwner) : TShapedForm(AOwner) {}
    // Dresses the two buttons once the form is loaded.
    void VestiPulsanti();
    // The handlers and components every such dialog's class binds.
    template <class T> static void Lega(zel::ui::TWindowClassOf<T>& c) {
        using B = TMsgDlgDatiTD;
        c.On("OKClick", static_cast<void (T::*)()>(&B::OKClick))
            .On("NOClick", static_cast<void (T::*)()>(&B::NOClick))
            .On("TastoGiu", static_cast<void (T::*)(zel::ui::Word&, zel::ui::TShiftState)>(&B::TastoGiu))
            .On("FormClose", static_cast<void (T::*)(zel::ui::TCloseAction&)>(&B::FormClose));
        c.Component("Testo", static_cast<zel::ui::TLabel* T::*>(&B::Testo))
            .Component("Label1", static_cast<zel::ui::TLabel* T::*>(&B::Label1))
            .Component("Label2", static_cast<zel::ui::TLabel* T::*>(&B::Label2))
            .Component("Edit1", static_cast<zel::ui::TEdit* T::*>(&B::Edit1))
            .Component("Edit2", static_cast<zel::ui::TEdit* T::*>(&B::Edit2))
            .Component("Ok", static_cast<ZelBitBtn* T::*>(&B::Ok))
            .Component("No", static_cast<ZelBitBtn* T::*>(&B::No));
    }
};

class TMsgDlgTd22 : public TMsgDlgDatiTD {
public:
    explicit TMsgDlgTd22(zel::ui::TComponent* AOwner);
    ~TMsgDlgTd22() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_MsgDlgTD22.zfm
};

// Created hidden at start-up; nullptr once it was shown and closed.
extern TMsgDlgTd22* MsgDlgTd22;

}  // namespace zelvora
