/*
 * Edits a report template in memory and shows its first page as a live preview. Elenca flattens
 * the template's bands and objects into the list box and two parallel pointer vectors, through
 * which the handlers find what is selected. Handlers that add or delete change the template first,
 * then call Elenca, restore a selection and call Ridisegna, because the old pointers may no longer
 * hold. Ridisegna also refreshes the placed items used for picking with the mouse and the field
 * names offered for new objects. Nothing reaches the disk until one of the two save handlers runs.
 */
#include "app/reports/windows/U_Designer.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/U_FunzioniFile.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_DialoghiDesigner.h"
#include "app/reports/windows/U_TuttiReport.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/report/Output.h"

ZEL_FORM(U_Designer)

namespace zelvora {

using namespace zel::ui;
using zel::report::Band;
using zel::report::ReportObject;
namespace fs = std::filesystem;

namespace {
// Registers the window class during static initialization; the comma expression only supplies a
// value for the constant.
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

// Dots per inch of the preview image. Ridisegna draws with it and PuntoPagina converts pixels back
// to millimetres with it, so both must use the same value.
constexpr double DpiAnteprima = 80;

// A size in its box as every number is shown, to the four decimals a box reads back.
std::string Numero(double d) { return zel::FormatFloat("0.####", d); }

// A size typed in a box, read as every typed number is: an empty box keeps `v`;
// what cannot be read is refused with its message (false).
bool Leggi(TEdit& e, double& v) {
    if (zel::Trim(e.Text()).empty()) return true;
    zel::Currency letto;
    if (!zelvora::ImportoDaCasella(e, letto)) return false;
    v = letto.ToDouble();
    return true;
}
}  // namespace

const TWindowClass& TFDesigner::Classe() {
    using T = TFDesigner;
    // Built on the first call and kept for the rest of the run. The strings are the names by which
    // handlers and controls are bound, so renaming one here means renaming it in the layout too.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFDesigner", zel::forms::U_Designer, "TShapedForm");
        c.On("OggettoClick", &T::OggettoClick).On("ApplicaClick", &T::ApplicaClick).On("SalvaClick", &T::SalvaClick)
            .On("ChiudiClick", &T::ChiudiClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose)
            .On("AnteprimaGiu", &T::AnteprimaGiu).On("AnteprimaMuovi", &T::AnteprimaMuovi)
            .On("AnteprimaSu", &T::AnteprimaSu).On("AggiungiOggettoClick", &T::AggiungiOggettoClick)
            .On("AggiungiBandaClick", &T::AggiungiBandaClick).On("EliminaClick", &T::EliminaClick)
            .On("ListaTasto", &T::ListaTasto).On("ApriClick", &T::ApriClick).On("SalvaConNomeClick", &T::SalvaConNomeClick);
        c.Component("ListaOggetti", &T::ListaOggetti).Component("cxX", &T::cxX).Component("cxY", &T::cxY)
            .Component("cxW", &T::cxW).Component("cxH", &T::cxH).Component("cxSize", &T::cxSize)
            .Component("cxBold", &T::cxBold).Component("cxTesto", &T::cxTesto).Component("BtnApplica", &T::BtnApplica)
            .Component("BtnSalva", &T::BtnSalva).Component("BtnChiudi", &T::BtnChiudi).Component("Anteprima", &T::Anteprima)
            .Component("cxTipoOggetto", &T::cxTipoOggetto).Component("cxTipoBanda", &T::cxTipoBanda)
            .Component("cxCampo", &T::cxCampo).Component("BtnAggiungiOggetto", &T::BtnAggiungiOggetto)
            .Component("BtnAggiungiBanda", &T::BtnAggiungiBanda).Component("BtnElimina", &T::BtnElimina)
            .Component("BtnApri", &T::BtnApri).Component("BtnSalvaConNome", &T::BtnSalvaConNome);
        return c;
    }();
    return c;
}

TFDesigner::TFDesigner(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The control pointers are null until LoadForm has run, so the first choices can be set only
    // after it.
    cxTipoOggetto->SetItemIndex(0);
    cxTipoBanda->SetItemIndex(0);
}

// The template is shared with the caller, not copied, so edits are visible to its other holders
// before any save. Elenca has to run after t_ changes, since the list's pointers still lead into
// the former template.
void TFDesigner::Apri(std::shared_ptr<zel::report::Template> t, const std::string& path) {
    t_ = std::move(t);
    path_ = path;
    SetCaption("Designer - " + std::filesystem::path(path).filename().string());
    Elenca();
    Ridisegna();
}

// Rebuilds the list box, oggetti_ and bande_ together: index i means the same line in all three.
// Clearing the list loses the selection, so callers that need one set it again afterwards.
void TFDesigner::Elenca() {
    oggetti_.clear();
    bande_.clear();
    ListaOggetti->Items().Clear();
    // Adds one line for the band, with a null object, then one for each of its objects. A band
    // with two texts gives three lines, all with the same band pointer.
    auto aggiungi = [this](Band& b, const std::string& nome) {
        ListaOggetti->Items().Add("[" + nome + "]");
        oggetti_.push_back(nullptr);
        bande_.push_back(&b);
        for (ReportObject& o : b.objects) {
            std::string t = o.kind == ReportObject::Kind::Line   ? "linea"
                            : o.kind == ReportObject::Kind::Rect ? "riquadro"
                            : o.kind == ReportObject::Kind::Chart ? "grafico " + o.text.substr(0, 32)
                                                                 : o.text.substr(0, 40);
            ListaOggetti->Items().Add(nome + ": " + t);
            oggetti_.push_back(&o);
            bande_.push_back(&b);
        }
    };
    for (Band& b : t_->pageBands) aggiungi(b, NomeBanda(b.kind));
    // Walks the data bands depth first: a band's details are listed after the band itself and
    // before its footer.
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

// Null both when no line is selected and when the line is a band's; callers tell the two apart
// with BandaSelezionata.
ReportObject* TFDesigner::Selezionato() const {
    const int i = ListaOggetti->ItemIndex();
    return i >= 0 && i < static_cast<int>(oggetti_.size()) ? oggetti_[static_cast<std::size_t>(i)] : nullptr;
}

// On an object's line this is the band that holds the object, so adding works from either kind of
// line.
Band* TFDesigner::BandaSelezionata() const {
    const int i = ListaOggetti->ItemIndex();
    return i >= 0 && i < static_cast<int>(bande_.size()) ? bande_[static_cast<std::size_t>(i)] : nullptr;
}

// Copies the selected line's values into the boxes. It is also called directly after the selection
// is set in code, to bring the boxes and the field list up to date.
void TFDesigner::OggettoClick() {
    ReportObject* o = Selezionato();
    Band* b = BandaSelezionata();
    ElencaCampi();
    // A band has a height only.
    for (TControl* c : std::initializer_list<TControl*>{cxX, cxY, cxW, cxSize, cxBold, cxTesto}) c->SetEnabled(o != nullptr);
    if (!o) {
        for (TEdit* e : {cxX, cxY, cxW, cxSize}) e->SetText("");
        cxTesto->SetText("");
        if (b) cxH->SetText(Numero(b->height));
        return;
    }
    cxX->SetText(Numero(o->x));
    cxY->SetText(Numero(o->y));
    cxW->SetText(Numero(o->w));
    cxH->SetText(Numero(o->h));
    cxSize->SetText(Numero(o->fontSize));
    cxBold->SetChecked(o->bold);
    cxTesto->SetText(o->text);
}

void TFDesigner::ElencaCampi() {
    // The fields a new "Campo" may show: the selected band's dataset, or every
    // dataset for a page band.
    cxCampo->Items().Clear();
    Band* b = BandaSelezionata();
    const zel::report::DataBand* d = b && t_ ? t_->OwnerOf(b) : nullptr;
    for (const auto& [ds, campi] : campi_) {
        // Names are compared in upper case, so "Righe" matches "RIGHE".
        if (d && zel::report::UpperAscii(ds) != zel::report::UpperAscii(d->dataset)) continue;
        for (const std::string& c : campi) cxCampo->Items().Add(ds + "." + c);
    }
    // An empty list leaves -1, which AggiungiOggettoClick checks before it builds a field or a
    // chart.
    cxCampo->SetItemIndex(cxCampo->Items().Count() > 0 ? 0 : -1);
}

// Takes the address of an object or of a band. An object's line is compared by its object and only
// a band's line by its band; otherwise looking for a band could match its objects' lines.
void TFDesigner::Seleziona(const void* oggettoOBanda) {
    for (std::size_t i = 0; i < oggetti_.size(); ++i)
        if (oggetti_[i] ? static_cast<const void*>(oggetti_[i]) == oggettoOBanda
                        : static_cast<const void*>(bande_[i]) == oggettoOBanda) {
            ListaOggetti->SetItemIndex(static_cast<int>(i));
            break;
        }
    OggettoClick();
}

void TFDesigner::AggiungiOggettoClick() {
    Band* b = BandaSelezionata();
    if (!t_ || !b) {
        MessaggioAttenzione("Selezionare la banda in cui aggiungere l'oggetto");
        return;
    }
    ReportObject o;
    std::string prefisso;
    // The cases are positions in cxTipoOggetto, so the order of its items must match them.
    switch (cxTipoOggetto->ItemIndex()) {
        case 0:
            o.kind = ReportObject::Kind::Text, prefisso = "Testo", o.w = 40, o.h = 5, o.text = "Testo";
            break;
        case 1:
            if (cxCampo->ItemIndex() < 0) {
                MessaggioAttenzione("Nessun campo da mostrare per questa banda");
                return;
            }
            o.kind = ReportObject::Kind::Text, prefisso = "Campo", o.w = 40, o.h = 5;
            // A field is shown as a bracketed expression: the choice "Righe.Importo" becomes the
            // text "[Righe.Importo]".
            o.text = "[" + cxCampo->Items()[cxCampo->ItemIndex()] + "]";
            break;
        case 2: o.kind = ReportObject::Kind::Line, prefisso = "Linea", o.w = 40, o.h = 0; break;
        case 3: o.kind = ReportObject::Kind::Rect, prefisso = "Riquadro", o.w = 40, o.h = 10; break;
        case 4: o.kind = ReportObject::Kind::Picture, prefisso = "Immagine", o.w = 30, o.h = 20, o.text = "[Logo]"; break;
        case 5:
            o.kind = ReportObject::Kind::Barcode, prefisso = "CodiceBarre", o.w = 40, o.h = 12, o.text = "12345678";
            break;
        case 6: {
            // The chosen field gives the bars' heights, its dataset's first field their labels.
            if (cxCampo->ItemIndex() < 0) {
                MessaggioAttenzione("Nessun campo da mostrare per questa banda");
                return;
            }
            const std::string campo = cxCampo->Items()[cxCampo->ItemIndex()];
            // The part before the first dot is the dataset: "Righe.Importo" gives the dataset
            // "Righe" and stays whole as the value. If that dataset's first field is "Codice", the
            // category becomes "Righe.Codice".
            const std::string ds = campo.substr(0, campo.find('.'));
            o.kind = ReportObject::Kind::Chart, prefisso = "Grafico", o.w = 120, o.h = 60, o.text = "Grafico";
            o.dataset = ds;
            o.value = campo;
            if (auto c = campi_.find(ds); c != campi_.end() && !c->second.empty()) o.category = ds + "." + c->second.front();
            break;
        }
        default: return;
    }
    // The prefix only seeds the name; the template picks one not yet in use.
    o.name = t_->FreeObjectName(prefisso);
    // A band too short for the new object would cut it off.
    b->height = std::max(b->height, o.h);
    // Adding may move the band's other objects in memory. The new address is therefore taken after
    // the insertion, and Elenca renews all the listed pointers before Seleziona searches them.
    b->objects.push_back(std::move(o));
    const ReportObject* nuovo = &b->objects.back();
    Elenca();
    Seleziona(nuovo);
    Ridisegna();
}

void TFDesigner::AggiungiBandaClick() {
    if (!t_) return;
    const int tipo = cxTipoBanda->ItemIndex();
    Band* scelta = BandaSelezionata();
    // Null when nothing or a page band is selected; a new data band then goes to the top level.
    zel::report::DataBand* dati = scelta ? t_->OwnerOf(scelta) : nullptr;
    const Band* nuova = nullptr;
    if (tipo >= 0 && tipo <= 4) {
        // In the order of the first five items of cxTipoBanda, whose index selects the kind.
        static const Band::Kind pagina[] = {Band::Kind::Title, Band::Kind::PageHeader, Band::Kind::PageFooter,
                                            Band::Kind::Summary, Band::Kind::Overlay};
        // A template takes at most one page band of each kind from here.
        for (const Band& b : t_->pageBands)
            if (b.kind == pagina[tipo]) {
                MessaggioAttenzione(std::string("Il report ha già la banda ") + NomeBanda(b.kind));
                return;
            }
        Band& b = t_->AddPageBand(pagina[tipo]);
        b.height = 10;
        nuova = &b;
    } else if (tipo == 5) {
        // A data band shows a dataset of the template that no band shows yet:
        // a detail of the selected data band's dataset, or a top-level one.
        std::vector<std::string> usati;
        // Details are visited too, so a dataset shown at any depth counts as used.
        std::function<void(const zel::report::DataBand&)> raccogli = [&](const zel::report::DataBand& d) {
            usati.push_back(zel::report::UpperAscii(d.dataset));
            for (const auto& det : d.details) raccogli(*det);
        };
        for (const auto& d : t_->data) raccogli(*d);
        const zel::report::DatasetDef* def = nullptr;
        for (const auto& ds : t_->datasets) {
            if (std::find(usati.begin(), usati.end(), zel::report::UpperAscii(ds.name)) != usati.end()) continue;
            // Suppose "Righe" has "Testata" as its master. With the band of "Testata" selected,
            // "Righe" qualifies as its detail; with no data band selected, only datasets without a
            // master do.
            const bool figlio = dati && zel::report::UpperAscii(ds.master) == zel::report::UpperAscii(dati->dataset);
            if (figlio || (!dati && ds.master.empty())) {
                def = &ds;
                break;
            }
        }
        if (!def) {
            MessaggioAttenzione("Nessun dataset del report resta da mostrare in una nuova banda dati");
            return;
        }
        auto d = std::make_unique<zel::report::DataBand>();
        d->name = d->dataset = def->name;
        d->band.kind = Band::Kind::Data;
        d->band.height = 6;
        // Taken before the move: moving the unique_ptr hands over ownership but leaves the band at
        // the same address.
        nuova = &d->band;
        (dati ? dati->details : t_->data).push_back(std::move(d));
    } else if (tipo == 6 || tipo == 7) {
        if (!dati) {
            MessaggioAttenzione("Selezionare la banda dati");
            return;
        }
        // A reference to the data band's own pointer, so the assignment below attaches the new
        // band to the template directly.
        std::unique_ptr<Band>& b = tipo == 6 ? dati->header : dati->footer;
        if (b) {
            MessaggioAttenzione(std::string("La banda dati ha già la banda ") + cxTipoBanda->Items()[tipo]);
            return;
        }
        b = std::make_unique<Band>();
        b->kind = tipo == 6 ? Band::Kind::Header : Band::Kind::Footer;
        b->height = 6;
        nuova = b.get();
    } else {
        return;
    }
    Elenca();
    Seleziona(nuova);
    Ridisegna();
}

void TFDesigner::EliminaClick() {
    if (!t_) return;
    const int i = ListaOggetti->ItemIndex();
    if (ReportObject* o = Selezionato()) {
        t_->RemoveObject(o);
    } else if (Band* b = BandaSelezionata()) {
        // A band takes its objects (a data band its details too): asked first.
        const zel::report::DataBand* d = t_->OwnerOf(b);
        // Headers and footers have an owner as well, so the address test singles out the data band
        // itself. An empty header goes without a question, while a data band is asked about even
        // when empty, because its details go with it.
        const bool piena = !b->objects.empty() || (d && &d->band == b);
        if (piena && DialogoMessaggio("Attenzione !", "Eliminare la banda " + ListaOggetti->Items()[i] + " con tutto ciò che contiene?",
                                      0, "OK", "Annulla") != 1)
            return;
        t_->RemoveBand(b);
    } else {
        return;
    }
    // A drag may still point at the object just deleted.
    trascinato_ = nullptr;
    Elenca();
    ListaOggetti->SetItemIndex(std::min(i, ListaOggetti->Items().Count() - 1));
    OggettoClick();
    Ridisegna();
}

void TFDesigner::ListaTasto(Word& key, TShiftState) {
    if (key != VK_DELETE) return;
    EliminaClick();
    // A zero key marks the stroke as handled, so the list box does not process it further.
    key = 0;
}

void TFDesigner::ApplicaClick() {
    ReportObject* o = Selezionato();
    if (!o) {
        Band* b = BandaSelezionata();
        if (!b) return;
        // Starts from the present height, because Leggi leaves the value alone when the box is
        // empty.
        double h = b->height;
        if (!Leggi(*cxH, h)) return;
        // A negative height is stored as 0.
        b->height = std::max(0.0, h);
        Ridisegna();
        return;
    }
    // Nothing is applied while a box holds what cannot be read.
    double x = o->x, y = o->y, w = o->w, h = o->h, size = o->fontSize;
    // Reading stops at the first unreadable box, so one attempt gives one message. The values go
    // to locals until all five have been read.
    if (!Leggi(*cxX, x) || !Leggi(*cxY, y) || !Leggi(*cxW, w) || !Leggi(*cxH, h) || !Leggi(*cxSize, size)) return;
    o->x = x;
    o->y = y;
    o->w = w;
    o->h = h;
    o->fontSize = size;
    o->bold = cxBold->Checked();
    // Lines and frames have no text of their own to edit; the list shows a fixed word for them.
    if (o->kind != ReportObject::Kind::Line && o->kind != ReportObject::Kind::Rect) o->text = cxTesto->Text();
    // The object's text may have changed its line, so the list is rebuilt. The number and order of
    // lines stay the same, and index i still means this object.
    const int i = ListaOggetti->ItemIndex();
    Elenca();
    ListaOggetti->SetItemIndex(i);
    Ridisegna();
}

// Prepares the template through the report host, draws page 0 and hands it to the image control as
// PNG bytes. The same pass renews pagina_, campi_ and the image size, so picking and the field
// list follow the last successful drawing.
void TFDesigner::Ridisegna() {
    TModuloReport* m = ModuloReport();
    if (!m || !m->RepView || !t_) return;
    // Items of the last drawing may point at objects deleted since.
    pagina_.clear();
    try {
        auto p = m->RepView->PreparaTemplate(t_);
        QImage img = zel::report::RenderPage(p, 0, DpiAnteprima);
        // Copied out because the prepared report ends with this block; a report without pages
        // leaves nothing to pick.
        pagina_ = p.pages.empty() ? std::vector<zel::report::PlacedItem>{} : p.pages.front().items;
        campi_ = p.fields;
        immagineW_ = img.width();
        immagineH_ = img.height();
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
        // Writes the template as it stands in memory; values typed in the boxes but not yet
        // applied are not part of it.
        TRepView::SalvaTemplate(*t_, path_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFDesigner::ApriClick() {
    TModuloReport* m = ModuloReport();
    if (!m || !m->RepView) return;
    const fs::path cartella = fs::path(path_).parent_path();
    std::vector<std::string> nomi;
    ElencoFile(cartella.string(), nomi, Rext, false);
    const std::optional<std::string> scelto = ChiediReportDaAprire(nomi);
    if (!scelto) return;
    const std::string nuovo = (cartella / *scelto).string();
    try {
        // Loaded into a separate template, so a file that cannot be read leaves the one being
        // edited in place.
        auto t = std::make_shared<zel::report::Template>(zel::report::LoadTemplateFile(nuovo));
        m->RepView->CaricaDatiAz(*t, nuovo);
        const auto a_capo = t->description.find('\n');
        // Replaces the first line only. In the folder "Fatture", "Vecchia" followed by a second
        // line becomes "Fatture" followed by that line; the cut starts at the line break, which is
        // therefore kept.
        t->description = cartella.filename().string() + (a_capo == std::string::npos ? "" : t->description.substr(a_capo));
        // Apri drops this window's hold on the former template, and with it the object a drag
        // could still point at.
        trascinato_ = nullptr;
        Apri(std::move(t), nuovo);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFDesigner::SalvaConNomeClick() {
    if (!t_) return;
    const std::optional<std::string> nome = ChiediNomeReport();
    if (!nome) return;
    // Only the stem of the typed name is used, so "Elenco.txt" becomes "Elenco.zrp" and a typed
    // folder is ignored.
    const std::string nuovo = (fs::path(path_).parent_path() / (fs::path(*nome).stem().string() + ".zrp")).string();
    std::error_code ec;
    if (fs::exists(nuovo, ec) &&
        DialogoMessaggio("Attenzione !", "Il file è già presente sovrascriverlo?", 0, "OK", "Annulla") != 1)
        return;
    try {
        TRepView::SalvaTemplate(*t_, nuovo);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // Reached only after the file has been written: a failed save leaves the variable, the path
    // and the caption as they were.
    t_->SetVariable("ReportFileName", zel::report::QuotedLiteral(nuovo));
    path_ = nuovo;
    SetCaption("Designer - " + fs::path(nuovo).filename().string());
    // A template saved under a new name is listed at once.
    for (int i = 0; i < Application().ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TFTuttiReport*>(Application().Components(i))) c->CreaAlberoReport();
}

void TFDesigner::ChiudiClick() {
    Close();
}

void TFDesigner::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFDesigner::FormClose(TCloseAction& Action) {
    // The window is created with new in ApriDesigner and released here when it closes.
    Action = TCloseAction::caFree;
}

std::optional<std::pair<double, double>> TFDesigner::PuntoPagina(int x, int y) const {
    // No image has been drawn yet, so there is no page to hit.
    if (immagineW_ <= 0 || immagineH_ <= 0) return std::nullopt;
    // The picture's place in the control, as the preview paints it (stretched,
    // proportional, centred).
    const double cw = Anteprima->Width(), ch = Anteprima->Height();
    double scala = 1, w = immagineW_, h = immagineH_;
    if (Anteprima->Stretch()) {
        if (Anteprima->Proportional()) {
            scala = std::min(cw / immagineW_, ch / immagineH_);
            w = immagineW_ * scala;
            h = immagineH_ * scala;
        } else {
            w = cw;
            h = ch;
        }
    }
    const double ox = Anteprima->Center() ? (cw - w) / 2 : 0, oy = Anteprima->Center() ? (ch - h) / 2 : 0;
    // The left and top edges belong to the page, the right and bottom ones do not.
    if (x < ox || y < oy || x >= ox + w || y >= oy + h) return std::nullopt;
    const double mmPerPunto = 25.4 / DpiAnteprima;
    // Undoes the scaling, then turns pixels into millimetres at 25.4 / 80 = 0.3175 each. A 600 by
    // 800 image in a 300 by 500 control, proportional and centred, is painted at half size with oy
    // = 50; the point (100, 150) then gives 100 * 2 * 0.3175 = 63.5 mm both across and down.
    return std::make_pair((x - ox) * (immagineW_ / w) * mmPerPunto, (y - oy) * (immagineH_ / h) * mmPerPunto);
}

void TFDesigner::AnteprimaGiu(TMouseButton b, TShiftState, int x, int y) {
    // Any press ends an earlier drag, even one with another button or outside the page.
    trascinato_ = nullptr;
    mosso_ = false;
    if (b != TMouseButton::mbLeft) return;
    const auto p = PuntoPagina(x, y);
    if (!p) return;
    // The smallest object under the pointer: a frame drawn around texts must
    // not hide them. Among equals, the last one painted.
    const zel::report::PlacedItem* scelto = nullptr;
    for (const zel::report::PlacedItem& it : pagina_) {
        if (p->first < it.x || p->first > it.x + it.w || p->second < it.y || p->second > it.y + it.h) continue;
        // Items are tied to list lines by the address in style, so only objects now in the list
        // can be picked.
        if (std::find(oggetti_.begin(), oggetti_.end(), it.style) == oggetti_.end()) continue;
        // A frame of 100 by 50 has area 5000 and yields to a text of 40 by 5, area 200. A second
        // text of the same size replaces the first because equal areas also pass.
        if (!scelto || it.w * it.h <= scelto->w * scelto->h) scelto = &it;
    }
    if (!scelto) return;
    const auto trovato = std::find(oggetti_.begin(), oggetti_.end(), scelto->style);
    ListaOggetti->SetItemIndex(static_cast<int>(trovato - oggetti_.begin()));
    OggettoClick();
    trascinato_ = *trovato;
    // The pointer and the object are both remembered as they were at the press; each move is
    // measured from there, so rounding does not build up.
    inizioX_ = p->first;
    inizioY_ = p->second;
    oggettoX_ = trascinato_->x;
    oggettoY_ = trascinato_->y;
}

void TFDesigner::AnteprimaMuovi(TShiftState, int x, int y) {
    if (!trascinato_) return;
    const auto p = PuntoPagina(x, y);
    if (!p) return;
    // Tenths of a millimetre: what the properties show and the template keeps.
    auto decimi = [](double v) { return std::round(v * 10) / 10; };
    // An object at 10 pressed at 50 and dragged to 53.26 lands at 13.26, rounded to 13.3. Dragged
    // to 35 it would be at -5, and is held at 0.
    trascinato_->x = std::max(0.0, decimi(oggettoX_ + p->first - inizioX_));
    trascinato_->y = std::max(0.0, decimi(oggettoY_ + p->second - inizioY_));
    // Once set it stays set for the whole drag, even if the object returns to its starting place.
    mosso_ = mosso_ || trascinato_->x != oggettoX_ || trascinato_->y != oggettoY_;
    cxX->SetText(Numero(trascinato_->x));
    cxY->SetText(Numero(trascinato_->y));
}

void TFDesigner::AnteprimaSu(TMouseButton, TShiftState s, int x, int y) {
    if (!trascinato_) return;
    // Counts the release point as a last move; if it lies outside the page, the last place reached
    // inside is kept.
    AnteprimaMuovi(s, x, y);
    trascinato_ = nullptr;
    // The image is not redrawn during the drag, only here, and a plain click costs no redraw.
    if (mosso_) Ridisegna();
    mosso_ = false;
}

// Opens a new window on each call, named by a running number: FDesigner_1, then FDesigner_2. It is
// created without an owner and then inserted into the application, where SalvaConNomeClick looks
// for other windows in the same way.
void ApriDesigner(std::shared_ptr<zel::report::Template> t, const std::string& path) {
    auto* f = new TFDesigner(nullptr);
    static int contatore = 0;
    f->SetName("FDesigner_" + std::to_string(++contatore));
    Application().InsertComponent(f);
    f->Apri(std::move(t), path);
    f->Show();
}

}  // namespace zelvora
