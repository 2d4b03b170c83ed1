#include "app/reports/windows/U_Designer.h"

#include <QBuffer>
#include <QImage>

#include <filesystem>

#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_ModuloReport.h"
#include "platform/report/Output.h"

ZEL_FORM(U_Designer)

namespace zelvora {

using namespace zel::ui;
using zel::report::Band;
using zel::report::ReportObject;

namespace {
const bool registrata = (RegisterWindowClass(&TFDesigner::Classe), true);

const char* NomeBanda(Band::Kind k) {
    switch (k) {
        case Band::Kind::Title: return "Titolo";
        case Band::Kind::PageHeader: return "Intestazione pagina";
        case Band::Kind::PageFooter: return "Piede pagina";
        case Band::Kind::Summary: return "Riepilogo";
        case Band::Kind::Overlay: return "Sovrapposizione";
        case Band::Kind::Data: return "Dati";
        case Band::Kind::Header: return "Intestazione dati";
        case Band::Kind::Footer: return "Piede dati";
        case Band::Kind::GroupHeader: return "Intestazione gruppo";
        case Band::Kind::GroupFooter: return "Piede gruppo";
    }
    return "";
}

std::string Numero(double d) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", d);
    return b;
}

double Leggi(const TEdit& e, double def) {
    try {
        std::string t = e.Text();
        for (char& c : t)
            if (c == ',') c = '.';
        return std::stod(t);
    } catch (const std::exception&) {
        return def;
    }
}
}  // namespace

const TWindowClass& TFDesigner::Classe() {
    using T = TFDesigner;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFDesigner", zel::forms::U_Designer, "TShapedForm");
        c.On("OggettoClick", &T::OggettoClick).On("ApplicaClick", &T::ApplicaClick).On("SalvaClick", &T::SalvaClick)
            .On("ChiudiClick", &T::ChiudiClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("ListaOggetti", &T::ListaOggetti).Component("cxX", &T::cxX).Component("cxY", &T::cxY)
            .Component("cxW", &T::cxW).Component("cxH", &T::cxH).Component("cxSize", &T::cxSize)
            .Component("cxBold", &T::cxBold).Component("cxTesto", &T::cxTesto).Component("BtnApplica", &T::BtnApplica)
            .Component("BtnSalva", &T::BtnSalva).Component("BtnChiudi", &T::BtnChiudi).Component("Anteprima", &T::Anteprima);
        return c;
    }();
    return c;
}

TFDesigner::TFDesigner(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

void TFDesigner::Apri(std::shared_ptr<zel::report::Template> t, const std::string& path) {
    t_ = std::move(t);
    path_ = path;
    SetCaption("Designer - " + std::filesystem::path(path).filename().string());
    Elenca();
    Ridisegna();
}

void TFDesigner::Elenca() {
    oggetti_.clear();
    ListaOggetti->Items().Clear();
    auto aggiungi = [this](Band& b, const std::string& nome) {
        for (ReportObject& o : b.objects) {
            std::string t = o.kind == ReportObject::Kind::Line ? "linea" : o.text.substr(0, 40);
            ListaOggetti->Items().Add(nome + ": " + t);
            oggetti_.push_back(&o);
        }
    };
    for (Band& b : t_->pageBands) aggiungi(b, NomeBanda(b.kind));
    std::function<void(zel::report::DataBand&)> dati = [&](zel::report::DataBand& d) {
        if (d.header) aggiungi(*d.header, std::string(NomeBanda(Band::Kind::Header)) + " " + d.name);
        for (auto& g : d.groups) {
            if (g.header) aggiungi(*g.header, std::string(NomeBanda(Band::Kind::GroupHeader)) + " " + d.name);
            if (g.footer) aggiungi(*g.footer, std::string(NomeBanda(Band::Kind::GroupFooter)) + " " + d.name);
        }
        aggiungi(d.band, std::string(NomeBanda(Band::Kind::Data)) + " " + d.name);
        for (auto& det : d.details) dati(*det);
        if (d.footer) aggiungi(*d.footer, std::string(NomeBanda(Band::Kind::Footer)) + " " + d.name);
    };
    for (auto& d : t_->data) dati(*d);
}

ReportObject* TFDesigner::Selezionato() const {
    const int i = ListaOggetti->ItemIndex();
    return i >= 0 && i < static_cast<int>(oggetti_.size()) ? oggetti_[static_cast<std::size_t>(i)] : nullptr;
}

void TFDesigner::OggettoClick() {
    ReportObject* o = Selezionato();
    if (!o) return;
    cxX->SetText(Numero(o->x));
    cxY->SetText(Numero(o->y));
    cxW->SetText(Numero(o->w));
    cxH->SetText(Numero(o->h));
    cxSize->SetText(Numero(o->fontSize));
    cxBold->SetChecked(o->bold);
    cxTesto->SetText(o->text);
}

void TFDesigner::ApplicaClick() {
    ReportObject* o = Selezionato();
    if (!o) return;
    o->x = Leggi(*cxX, o->x);
    o->y = Leggi(*cxY, o->y);
    o->w = Leggi(*cxW, o->w);
    o->h = Leggi(*cxH, o->h);
    o->fontSize = Leggi(*cxSize, o->fontSize);
    o->bold = cxBold->Checked();
    if (o->kind != ReportObject::Kind::Line && o->kind != ReportObject::Kind::Rect) o->text = cxTesto->Text();
    const int i = ListaOggetti->ItemIndex();
    Elenca();
    ListaOggetti->SetItemIndex(i);
    Ridisegna();
}

void TFDesigner::Ridisegna() {
    TModuloReport* m = ModuloReport();
    if (!m || !m->RepView || !t_) return;
    try {
        auto p = m->RepView->PreparaTemplate(t_);
        QImage img = zel::report::RenderPage(p, 0, 80);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        Anteprima->Picture().LoadFromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    } catch (const std::exception& e) {
        // A template being edited may be momentarily wrong: say why, keep editing.
        MessaggioAttenzione(e.what());
    }
}

void TFDesigner::SalvaClick() {
    try {
        TRepView::SalvaTemplate(*t_, path_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFDesigner::ChiudiClick() {
    Close();
}

void TFDesigner::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFDesigner::FormClose(TCloseAction& Action) {
    Action = TCloseAction::caFree;
}

void ApriDesigner(std::shared_ptr<zel::report::Template> t, const std::string& path) {
    auto* f = new TFDesigner(nullptr);
    static int contatore = 0;
    f->SetName("FDesigner_" + std::to_string(++contatore));
    Application().InsertComponent(f);
    f->Apri(std::move(t), path);
    f->Show();
}

}  // namespace zelvora
