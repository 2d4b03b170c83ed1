#pragma once
// The ladder's progress window state; the program shows it through its dialogs (Avanzamento).
// Every change calls OnRepaint.
#include <functional>
#include <string>

namespace zelvora {

class TFmsgAgg {
public:
    static constexpr const char* Caption = "Aggiornamento database - Attendere Prego";
    static constexpr const char* Ltitolo =
        "Verranno aggiornati anche tutti gli anni precedenti\nATTENZIONE: L'aggiornamento potrebbe durare parecchio tempo";
    static constexpr const char* Label1 = "Aggiornamento anno:";

    // FormCreate: the year label starts at the current calendar year.
    explicit TFmsgAgg(int annoCorrente);

    void SetAggAnno(const std::string& text);
    // "Abbiamo appena effettuato l'aggiornamento n°" + text; the bar moves to its value.
    void SetAggNum(const std::string& text);
    void SetVersionePartenzaDB(const std::string& text);
    void SetVersioneFinaleDb(const std::string& text);
    void SetTxt(const std::string& text);
    void SetBar(int min, int max);
    void Show();
    // FormCloseQuery answers PuoiChiudere; true when the window closed.
    bool Close();

    std::string FAggAnno;
    bool PuoiChiudere = false;
    std::string Lanno, Txt, InizioDb, FineDb;
    int BarMin = 0, BarMax = 0, BarPosition = 0;
    bool Visible = false;
    std::function<void()> OnRepaint;

private:
    void Repaint() { if (OnRepaint) OnRepaint(); }
};

}  // namespace zelvora
