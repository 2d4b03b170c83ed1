#pragma once
// The dock's pop-up (TFormMainNew2): every command of the main window grouped by
// area on eight pages, a picture and a caption each; a click runs the main
// window's dispatcher with "F" + the command's action name. It closes on its own
// once the pointer has left it, at the next tick of Timer1.
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFormMain;
class TFormMainNew;

class TFormMainNew2 : public zel::ui::TForm {
public:
    TFormMainNew2(zel::ui::TComponent* AOwner, TFormMain* main, TFormMainNew* dock);
    static const zel::ui::TWindowClass& Classe();  // layout: U_MainNew2.zfm

    void FormClose(zel::ui::TCloseAction& Action);
    void FormMouseEnter();
    void FormMouseLeave();
    void FormMouseMove(zel::ui::TObject* Sender, zel::ui::TShiftState Shift, int X, int Y);
    void Timer1Timer();
    void ImgClick(zel::ui::TObject* Sender);
    // A press on a picture starts Timer2; released before it fires, the picture is
    // clicked; when it fires, the picture is dragged (to be dropped on the dock) and
    // its release is no click.
    void Image1MouseDown(zel::ui::TObject* Sender, zel::ui::TMouseButton Button, zel::ui::TShiftState Shift, int X,
                         int Y);
    void Image1MouseUp(zel::ui::TObject* Sender, zel::ui::TMouseButton Button, zel::ui::TShiftState Shift, int X, int Y);
    void Timer2Timer();
    // A picture dropped on a page moves to the drop point.
    void FormDragDrop(zel::ui::TObject* Sender, zel::ui::TObject* Source, int X, int Y);
    void ButtonBarItem1ElementClick(zel::ui::TObject* Sender);

    zel::ui::TPanel* Pannello = nullptr;
    zel::ui::TPageControl* Pager = nullptr;
    zel::ui::TPanel* ButtonBarItem1 = nullptr;
    zel::ui::TTimer *Timer1 = nullptr, *Timer2 = nullptr;
    // The picture of a command (named after its action), or nullptr.
    zel::ui::TImage* Immagine(const std::string& azione) const;
    zel::ui::TLabel* Etichetta(const std::string& azione) const;

private:
    TFormMain* main_;
    TFormMainNew* dock_;
    bool fuori_ = true;  // the pointer is outside the window
    zel::ui::TImage* premuta_ = nullptr;  // the picture pressed, until Timer2 or the release
    zel::ui::TObject* trascinata_ = nullptr;  // its release after the drag clicks nothing
};

}  // namespace zelvora
