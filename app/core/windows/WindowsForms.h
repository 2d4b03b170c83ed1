#pragma once
// TShapedForm: the base of every window of the program. No system frame: the
// window draws its own from the skin pictures (wallpaper, border tiles, caption
// bar with the title, three caption buttons), tells the backend which parts of
// it move or resize it, remembers the geometry of resizable windows in
// Zelvora.ini and places itself relative to the window that opened it.
//
// Derived forms build their design in their constructor (border style, Tag,
// controls); the skin is applied in AfterConstruction, before OnCreate runs.
#include <memory>
#include <string>

#include "app/core/windows/U_ZelBtns.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Forms.h"

namespace zelvora {

// The skin shared by every window, read once from the Res folder.
class TZelForm {
public:
    // The one skin of the program, created on first use from resDir (with '/').
    // A missing or unreadable skin file raises zel::ui::EImageError.
    static TZelForm& Crea(const std::string& resDir);
    static TZelForm* Corrente();
    // Forgets the shared skin (tests, and a program that changes folder).
    static void Rilascia();

    const std::string& ResDir() const { return resDir_; }
    zel::ui::TBitmap ActiveCaption, InactiveCaption, Sfondo, Bordi, CloseBtn, MaxBtn, MinBtn;

private:
    explicit TZelForm(std::string resDir);
    std::string resDir_;
};

// The folder of the program's pictures (Res), with '/': the settings' folder's when it has them, else the installed one.
std::string CartellaRisorse();
// A strip of square pictures (each as wide as the strip is high, FF00FF transparent)
// loaded into `lista` in place of what it held; nothing when the file does not exist.
// A file that is no picture raises.
void CaricaStripImmagini(const std::string& file, zel::ui::TCustomImageList& lista);
// A standard button's face strip: the picture `nome`.zel of the program's pictures.
// A missing or unreadable file raises.
void CaricaGlifoBottone(ZelBitBtn& bottone, const std::string& nome);

class TShapedForm : public zel::ui::TForm {
public:
    explicit TShapedForm(zel::ui::TComponent* AOwner);
    ~TShapedForm() override;

    void AfterConstruction() override;

    // Recuts the window's shape (the backend draws the rounded corners of the frame).
    void CutWindow();
    // Composes the frame again (caption variant, active state, size).
    void Paint();
    void MagikLine(int distanza);
    void geAutoScale();

    void CloseBtnClick();
    void MaxBtnClick();
    void MinBtnClick();

    zel::ui::THitTest HitTest(int x, int y) const override;

    ZelBitBtn* CloseBtn = nullptr;
    ZelBitBtn* MaxBtn = nullptr;
    ZelBitBtn* MinBtn = nullptr;
    zel::ui::TPanel* TP1 = nullptr;
    zel::ui::TToolBar* TT1 = nullptr;
    zel::ui::TToolBar* TT2 = nullptr;
    zel::ui::TToolBar* TT3 = nullptr;
    zel::ui::TImage* Cornice = nullptr;  // the composed frame, under every control
    TZelForm* ZelForm = nullptr;
    std::string BmpDir;
    bool Alfa = false;
    int Zoom = 100;
    int Lingua = 0;
    zel::ui::TForm* P_Form = nullptr;
    int Ini_Top = 0, Ini_Left = 0, Ini_Width = 0, Ini_Height = 0;
    bool NewMain = false;
    bool VKD = false;  // the keypad's decimal key is held down
    // The regional decimal separator the keypad's decimal key types.
    static constexpr char32_t SeparatoreDecimale = U',';
    int AzCaption = 0;
    bool AzP = false;

    // Border tile side and caption height of this window.
    int BordoB() const { return b_; }
    int CaptionC() const { return c_; }
    // Zelvora.ini of the program folder this window reads and writes.
    std::string FileIni() const;

protected:
    void Resized(int oldWidth, int oldHeight) override;
    void BeforeDestruction() override;
    void LeggiGeometria();
    void SalvaGeometria();
    void PosizionaIniziale();
    void DisegnaCornice();

private:
    int b_ = 0, c_ = 0;
    bool skinned_ = false;
    bool painting_ = false;
};

// Places a window below the classic main window (nothing with the alternative one).
void PosizionaFinestra(zel::ui::TForm& form);

}  // namespace zelvora
