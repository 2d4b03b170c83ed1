#include "app/core/windows/U_MsgDlgTD22.h"

namespace zelvora {

using namespace zel::ui;

TMsgDlgTd22* MsgDlgTd22 = nullptr;

TMsgDlgTd22::TMsgDlgTd22(TComponent* AOwner) : TShapedForm(AOwner) {
    SetName("MsgDlgTd22");
    SetCaption("Attenzione !");
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 470, 140);
    SetTag(470);
    SetKeyPreview(true);
    auto etichetta = [this](const char* nome, const char* testo, int top) {
        auto* l = new TLabel(this);
        l->SetName(nome);
        l->SetParent(this);
        l->SetBounds(10, top, 280, 13);
        l->SetCaption(testo);
        return l;
    };
    Testo = etichetta("Testo", "Il documento di tipo TD22 necessita delle seguenti informazioni aggiuntive :", 8);
    Label1 = etichetta("Label1", "2.2.1.16.1  Altridatigestionali - Tipodato ", 40);
    Label2 = etichetta("Label2", "2.1.6 Numero fattura del fornitore collegata", 70);
    Edit1 = new TEdit(this);
    Edit1->SetName("Edit1");
    Edit1->SetParent(this);
    Edit1->SetBounds(300, 36, 150, 21);
    Edit1->SetText("F24");
    Edit1->SetHint("inserire F24 se è stato pagato con versamento con F24");
    Edit1->SetShowHint(true);
    Label1->SetFocusControl(Edit1);
    Edit2 = new TEdit(this);
    Edit2->SetName("Edit2");
    Edit2->SetParent(this);
    Edit2->SetBounds(300, 66, 150, 21);
    Label2->SetFocusControl(Edit2);
    auto bottone = [this](const char* nome, const char* caption, int left, const char* faccia) {
        auto* b = new ZelBitBtn(this);
        b->SetName(nome);
        b->SetParent(this);
        b->SetCaption(caption);
        b->SetTag(1);
        b->SetBounds(left, 105, 104, 25);
        try {
            b->SetAnimGlyph(TBitmap::LoadFromFile(CartellaRisorse() + faccia));
        } catch (const std::exception&) {
            // keeps its caption without a face
        }
        b->Disegna();
        return b;
    };
    Ok = bottone("Ok", "OK", 110, "Ok25.zel");
    No = bottone("No", "Annulla", 256, "Annulla25.zel");
    Ok->OnClick = [this](TObject*) { OKClick(); };
    No->OnClick = [this](TObject*) { NOClick(); };
    OnKeyDown = [](TObject*, Word& key, TShiftState) {
        // The keys give the answer; a button closes the dialog.
        if (key == VK_RETURN) RisultatoDialogo = 1;
        else if (key == VK_ESCAPE) RisultatoDialogo = 7;
    };
    OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
}

TMsgDlgTd22::~TMsgDlgTd22() {
    if (MsgDlgTd22 == this) MsgDlgTd22 = nullptr;
}

void TMsgDlgTd22::OKClick() {
    RisultatoDialogo = 1;
    SetModalResult(mrOk);
    if (!Modal()) Close();
}

void TMsgDlgTd22::NOClick() {
    RisultatoDialogo = 7;
    SetModalResult(mrNo);
    if (!Modal()) Close();
}

}  // namespace zelvora
