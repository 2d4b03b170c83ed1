#pragma once
// Forms, the application object and the screen. Everything a window needs from
// the outside (timers, modal loops, message dialogs, the event loop) goes
// through services held by the application: headless by default (virtual time,
// scripted answers), the Qt backend installs real ones.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace zel::ui {

class TMainMenu;
class IDialogPort;

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using enum TFormBorderStyle;
enum class TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                       poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
using enum TPosition;
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
using enum TWindowState;
enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
using enum TFormStyle;
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using enum TCloseAction;
enum TBorderIcon : std::uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = std::uint8_t;

// What a point of a window is, for windows that draw their own frame: the
// backend moves or resizes the window when the user drags such a part.
enum class THitTest { htClient, htCaption, htLeft, htRight, htTop, htBottom, htTopLeft, htTopRight,
                      htBottomLeft, htBottomRight };
using enum THitTest;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
// Files dropped on a window from the desktop, by their full paths.
using TDropFilesEvent = std::function<void(TObject* Sender, const std::vector<std::string>& Files)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// ---- services

// Repeating timers. Start returns an id (> 0) for Stop; a tick may start or stop timers.
class ITimerService {
public:
    virtual ~ITimerService() = default;
    virtual int Start(unsigned intervalMs, std::function<void()> tick) = 0;
    virtual void Stop(int id) = 0;
};

// Runs a form modally: RunModal returns once the model called EndModal for it.
class IModalRunner {
public:
    virtual ~IModalRunner() = default;
    virtual void RunModal(TForm& form) = 0;
    virtual void EndModal(TForm& form) = 0;
};

// The program's event loop; headless runs have none.
class IEventLoop {
public:
    virtual ~IEventLoop() = default;
    virtual void Run() = 0;
    virtual void Quit() = 0;
    virtual void ProcessEvents() = 0;
    // Work was posted to the application: have ProcessPosted run soon.
    virtual void Wake() = 0;
};

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    // Fires OnCreate; CreateForm calls it once the derived constructor built the form.
    virtual void AfterConstruction();

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle b);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons b) { borderIcons_ = b; Changed(Prop::Style); }
    TPosition Position() const { return position_; }
    void SetPosition(TPosition p) { position_ = p; }
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState s);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle s) { formStyle_ = s; Changed(Prop::Style); }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool v) { keyPreview_ = v; }
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* m);

    // Frame size around the client area for this border style (0 for bsNone).
    int FrameWidth() const;
    int FrameHeight() const;
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientSize(int w, int h) { SetBounds(left_, top_, w + FrameWidth(), h + FrameHeight()); }
    // The smallest outer size the window takes (0: no limit), as Constraints.MinWidth
    // and MinHeight did; a smaller size asked for is raised to it.
    int MinWidth() const { return minWidth_; }
    int MinHeight() const { return minHeight_; }
    void SetMinWidth(int v);
    void SetMinHeight(int v);
    void SetBounds(int left, int top, int width, int height) override;
    // The visible controls placed from the form's top left (neither aligned nor
    // anchored to its right or bottom) that reach past its client area.
    std::vector<TControl*> ControlsOutside() const;
    // Grows the form to hold them with a small margin (layouts drawn for another
    // toolkit's frame put buttons past the edge); done before the first show.
    void FitToControls();

    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult r);
    bool Modal() const { return modal_; }

    void SetVisible(bool v) override;
    // Shows and activates the form.
    void Show();
    // Close as the old platform did: a modal form gets mrCancel; otherwise
    // OnCloseQuery, then OnClose decides (hide by default, free, minimize, nothing).
    void Close();
    bool CloseQuery();
    TModalResult ShowModal();
    // Frees the form once the current event has finished.
    void Release();
    void BringToFront();

    bool Active() const;
    void Activate();  // becomes the screen's active form (OnActivate / OnDeactivate)
    TWinControl* ActiveControl() const { return activeControl_; }
    // Moves the focus: OnExit of the old control, OnEnter of the new one.
    void SetActiveControl(TWinControl* c);
    // A control inside the focused one left the form: the focus goes nowhere,
    // without events (it is being destroyed or moved).
    void ForgetControl(TWinControl* c);

    // ---- keyboard: menus and actions' shortcuts, then the form (KeyPreview),
    // then the control, then the dialog keys (Enter: default button, Esc: cancel
    // button, Tab: next control). True when someone took the key.
    bool DispatchKeyDown(TWinControl* target, Word& key, TShiftState shift);
    bool DispatchKeyPress(TWinControl* target, char32_t& key);
    void DispatchKeyUp(TWinControl* target, Word& key, TShiftState shift);
    bool IsShortCut(Word key, TShiftState shift);
    // Focus order: the next control that can take it, after `from`.
    TWinControl* FindNextControl(TWinControl* from, bool forward) const;

    // Headless driving: a key pressed on the focused control (or the form), and
    // text typed character by character (KeyPress, then the control takes it).
    void PressKey(Word key, TShiftState shift = {});
    void TypeText(std::string_view utf8);

    // Runs OnUpdate of the actions of this form's action lists.
    void UpdateActions();

    TNotifyEvent OnCreate, OnShow, OnHide, OnActivate, OnDeactivate, OnDestroy;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TKeyEvent OnShortCut;  // Key set to 0 when handled
    // A window with this handler accepts files dropped on it.
    TDropFilesEvent OnDropFiles;
    // Set by the backend when the user drops files on the window.
    void DropFiles(const std::vector<std::string>& files) {
        if (OnDropFiles && !files.empty()) OnDropFiles(this, files);
    }

    // Set by the backend when the user closes the window from its frame.
    void UserClose() { Close(); }
    // The part of the window at a client point (the form itself or a graphic
    // control lying on it). Borderless windows with a frame of their own override it.
    virtual THitTest HitTest(int x, int y) const;

protected:
    void BeforeDestruction() override;
    void Notification(TComponent* c, TOperation op) override;

private:
    friend class TApplication;
    void PlaceOnShow();
    void CloseModal();
    void PostRelease();
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    TRect restoreBounds_;
    TFormStyle formStyle_ = fsNormal;
    int minWidth_ = 0, minHeight_ = 0;
    bool keyPreview_ = false;
    TMainMenu* menu_ = nullptr;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    bool shownOnce_ = false;
    bool created_ = false;
    bool releasing_ = false;
    TWinControl* activeControl_ = nullptr;
};

class TScreen {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    TRect WorkAreaRect() const { return workArea_; }
    int WorkAreaLeft() const { return workArea_.Left; }
    int WorkAreaTop() const { return workArea_.Top; }
    int WorkAreaWidth() const { return workArea_.Width(); }
    int WorkAreaHeight() const { return workArea_.Height(); }
    int PixelsPerInch() const { return ppi_; }
    // The backend (or a test) tells the model about the display.
    void SetMetrics(int width, int height, TRect workArea, int pixelsPerInch = 96);

    int FormCount() const { return static_cast<int>(forms_.size()); }
    TForm* Forms(int i) const { return forms_.at(static_cast<std::size_t>(i)); }
    const std::vector<TForm*>& FormList() const { return forms_; }
    TForm* ActiveForm() const { return activeForm_; }
    TWinControl* ActiveControl() const;

    // crDefault or an override for the whole program (crHourGlass while busy).
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor c);
    std::function<void(TCursor)> OnCursorChange;  // the backend's hook
    // The backend's hook: a form was just constructed (before its derived parts).
    std::function<void(TForm&)> OnFormCreated;

private:
    friend class TForm;
    friend class TApplication;
    int width_ = 1280, height_ = 1024, ppi_ = 96;
    TRect workArea_{0, 0, 1280, 984};
    std::vector<TForm*> forms_;
    TForm* activeForm_ = nullptr;
    TCursor cursor_ = crDefault;
};

class TApplication : public TComponent {
public:
    // Becomes the current application; only one exists at a time.
    TApplication();
    ~TApplication() override;
    static TApplication* Current();

    const std::string& Title() const { return title_; }
    void SetTitle(std::string t) { title_ = std::move(t); }
    const std::string& HelpFile() const { return helpFile_; }
    void SetHelpFile(std::string f) { helpFile_ = std::move(f); }
    TColor HintColor() const { return hintColor_; }
    void SetHintColor(TColor c) { hintColor_ = c; }
    TForm* MainForm() const { return mainForm_; }
    TScreen& Screen() { return screen_; }

    // Creates a form owned by the application; the first becomes the main form.
    template <class T, class... A>
    T* CreateForm(A&&... args) {
        T* f = new T(this, std::forward<A>(args)...);
        if (!mainForm_) mainForm_ = f;
        f->AfterConstruction();
        return f;
    }

    // Runs the event loop until Terminate (shows the main form first).
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Runs posted work (releases of forms ...) and lets the event loop breathe.
    void ProcessMessages();
    void Post(std::function<void()> work);
    void ProcessPosted();
    // Held while a handler of the user's input (or posted work) runs. A handler that
    // lets messages through may see its own window closed meanwhile: forms released
    // while such a handler is on the stack are freed once it has returned.
    class THandling {
    public:
        explicit THandling(TApplication& app) : app_(app) { ++app_.handling_; }
        ~THandling();
        THandling(const THandling&) = delete;
        THandling& operator=(const THandling&) = delete;

    private:
        TApplication& app_;
    };
    // Minimizes (restores) the program: its main form goes to (comes back from) the task bar.
    void Minimize();
    void Restore();
    bool Minimized() const { return minimized_; }

    // Runs OnUpdate of the actions of every showing form (the idle handling).
    void UpdateActions();

    // An error that escaped an event handler: OnException, or the error dialog.
    void HandleException(std::exception_ptr e, TObject* sender = nullptr);
    std::function<void(TObject* Sender, std::exception_ptr e)> OnException;
    TNotifyEvent OnActivate, OnDeactivate;

    // MessageBox flags and answers as the old platform numbered them.
    int MessageBox(std::string_view text, std::string_view caption, unsigned flags = 0);

    // ---- services
    ITimerService& TimerService() { return *timers_; }
    IModalRunner& ModalRunner() { return *modal_; }
    IDialogPort& DialogPort() { return *dialogs_; }
    IEventLoop* EventLoop() const { return loop_.get(); }
    ITextMetrics& TextMetrics() { return *metrics_; }
    void SetTextMetrics(std::shared_ptr<ITextMetrics> m);
    void SetTimerService(std::shared_ptr<ITimerService> s);
    void SetModalRunner(std::shared_ptr<IModalRunner> s);
    void SetDialogPort(std::shared_ptr<IDialogPort> s);
    void SetEventLoop(std::shared_ptr<IEventLoop> s) { loop_ = std::move(s); }
    std::shared_ptr<ITimerService> TimerServicePtr() const { return timers_; }
    std::shared_ptr<IModalRunner> ModalRunnerPtr() const { return modal_; }
    std::shared_ptr<IDialogPort> DialogPortPtr() const { return dialogs_; }

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    friend class TForm;
    std::string title_;
    std::string helpFile_;
    TColor hintColor_ = clInfoBk;
    TForm* mainForm_ = nullptr;
    TScreen screen_;
    bool terminated_ = false;
    bool minimized_ = false;
    std::vector<std::function<void()>> posted_;
    int handling_ = 0;   // handlers on the stack
    int pumpLevel_ = 0;  // the outermost of them that let messages through (0: none)
    std::vector<TForm*> released_;  // hidden, to be freed once no such handler runs
    void FreeReleased();
    std::shared_ptr<ITimerService> timers_;
    std::shared_ptr<IModalRunner> modal_;
    std::shared_ptr<IDialogPort> dialogs_;
    std::shared_ptr<IEventLoop> loop_;
    std::shared_ptr<ITextMetrics> metrics_;
};

// Measures with the application's text metrics (the old canvas' TextWidth and TextHeight).
int TextWidth(const TFont& font, std::string_view text);
int TextHeight(const TFont& font, std::string_view text);

// The current application; raises EInvalidOperation when there is none.
TApplication& Application();
TScreen& Screen();

// Builds a form with any owner and fires its OnCreate.
template <class T, class... A>
T* CreateForm(TComponent* owner, A&&... args) {
    T* f = new T(owner, std::forward<A>(args)...);
    f->AfterConstruction();
    return f;
}

// MessageBox flags and results.
inline constexpr unsigned MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4,
                          MB_RETRYCANCEL = 5, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
                          MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40, MB_DEFBUTTON2 = 0x100,
                          MB_DEFBUTTON3 = 0x200;
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

}  // namespace zel::ui
