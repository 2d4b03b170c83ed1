#include "app/admin/U_FmsgAgg.h"

#include "platform/core/Text.h"

namespace zelvora {

TFmsgAgg::TFmsgAgg(int annoCorrente) {
    SetAggAnno(zel::IntToStr(annoCorrente));
    Txt.clear();
    PuoiChiudere = false;
}

void TFmsgAgg::SetAggAnno(const std::string& text) {
    FAggAnno = text;
    Lanno = text;
    Repaint();
}

void TFmsgAgg::SetAggNum(const std::string& text) {
    Txt = "Abbiamo appena effettuato l'aggiornamento n°" + text;
    BarPosition = zel::StrToIntDef(text, BarPosition);
    Repaint();
}

void TFmsgAgg::SetVersionePartenzaDB(const std::string& text) {
    InizioDb = text;
    Repaint();
}

void TFmsgAgg::SetVersioneFinaleDb(const std::string& text) {
    FineDb = text;
    Repaint();
}

void TFmsgAgg::SetTxt(const std::string& text) {
    Txt = text;
    Repaint();
}

void TFmsgAgg::SetBar(int min, int max) {
    BarMin = min;
    BarMax = max;
    Repaint();
}

void TFmsgAgg::Show() {
    Visible = true;
    Repaint();
}

bool TFmsgAgg::Close() {
    if (!PuoiChiudere) return false;
    Visible = false;
    Repaint();
    return true;
}

}  // namespace zelvora
