/*
 * Lists the company's year databases and switches the running program to the one clicked.
 * CaricaAnni fills two stores in step: anni_ with the full data of the years and cds_ with the
 * rows the grid shows. A click in the Passa column goes through cxBotPassaPropertiesButtonClick to
 * PassaAllAnno, which finds the year in anni_ and hands it to the free function of the same name.
 * That function reaches the main window through IFinestraAnno, implemented here over FormMain.
 */
#include "app/vat/windows/U_SelezioneAnno.h"

#include "app/core/U_DatiAzienda.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/windows/U_ComuniForm.h"
#include "platform/core/Text.h"

#include <optional>
#include <tuple>

ZEL_FORM(U_SelezioneAnno)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFSelezioneAnno::Classe), true);

// The program's main window as the year switch sees it.
class TFinestraAnnoMain : public IFinestraAnno {
public:
    // Without a main window or its globals, cdDati is reported as the open folder.
    TCartellaDati CartellaDati() const override {
        return FormMain && FormMain->VarGlob() ? FormMain->VarGlob()->CartellaDati() : cdDati;
    }
    // A missing main window counts as a failed connection.
    bool ConnettiCartella(TCartellaDati cartella) override { return FormMain && FormMain->ConnettiCartella(cartella); }
    std::string RagioneSocialeCorrente() override {
        const TAmbienteFinestre& f = AmbienteFinestre();
        if (!f.VarGlob) return {};
        // Built anew at each call, so the name is read through the environment current at that
        // moment.
        TDatiAzienda az({f.Dati, f.VarGlob, {}, {}}, cdDati, true);
        return az.RAG_SOC();
    }
    void ImpostaAnno(bool corrente, const std::string& caption) override {
        if (FormMain) FormMain->ImpostaAnno(corrente, caption);
    }
    void Avviso(const std::string& testo) override { DialogoMessaggio("Attenzione !", testo, 1, "OK", ""); }
};

TFinestraAnnoMain& FinestraMain() {
    // Static because the form keeps the interface by reference and needs it alive until the form
    // is freed.
    static TFinestraAnnoMain m;
    return m;
}
}  // namespace

void RegistraFinestraSelezioneAnno() {
    RegistraFinestra("TFSelezioneAnno", [](TComponent* owner) -> TForm* {
        const TAmbienteFinestre& f = AmbienteFinestre();
        TAmbienteDati a;
        a.Dati = f.Dati;
        // The environment's globals come first, then those of the main window; with neither, the
        // pointer stays null.
        a.VarGlob = f.VarGlob ? f.VarGlob : (FormMain ? FormMain->VarGlob() : nullptr);
        a.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
        return new TFSelezioneAnno(owner, a, FinestraMain());
    });
}

const TWindowClass& TFSelezioneAnno::Classe() {
    using T = TFSelezioneAnno;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSelezioneAnno", zel::forms::U_SelezioneAnno, "TShapedForm");
        c.On("FormClose", &T::FormClose);
        c.Component("DsAnni", &T::DsAnni).Component("cxGAnni", &T::cxGAnni).Component("st", &T::st);
        return c;
    }();
    return c;
}

TFSelezioneAnno::TFSelezioneAnno(TComponent* AOwner, const TAmbienteDati& amb, IFinestraAnno& main)
    : TShapedForm(AOwner),
      amb_(amb),
      main_(main),
      cds_(zel::db::Dataset::CreateInMemory({{"ANNO", FieldType::String, 10},
                                             {"Passa", FieldType::Boolean},
                                             {"RagSoc", FieldType::String, 120},
                                             {"inizio", FieldType::String, 20},
                                             {"fine", FieldType::String, 20},
                                             {"versDb", FieldType::Integer}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    aperta_ = main_.CartellaDati();
    TColumn& anno = cxGAnni->AddColumn("ANNO", " ", 70);
    anno.Sorting = false;
    // Must stay the second column added, because ColonnaPassa gives its index as 1.
    TColumn& passa = cxGAnni->AddColumn("Passa", "Passa all'anno", 90);
    passa.Sorting = false;
    passa.Alignment = taCenter;
    // A year whose database did not open shows no button.
    passa.OnGetText = [](const zel::db::Field& f) {
        return !f.IsNull() && f.AsBoolean() ? std::string(">>>>") : std::string();
    };
    for (auto [campo, titolo, larghezza] : {std::tuple{"RagSoc", "Ragione sociale", 260}, std::tuple{"inizio", "Inizio es.", 80},
                                            std::tuple{"fine", "Fine es.", 80}}) {
        TColumn& c = cxGAnni->AddColumn(campo, titolo, larghezza);
        c.Sorting = false;
    }
    // With sorting off here and on each column, the years stay in the order CaricaAnni loaded
    // them.
    cxGAnni->SetColumnSorting(false);
    cxGAnni->OnGetContentStyle = [this](const zel::db::Dataset& r, const TColumn*, TCellStyle& s) {
        // Only the row of the year open when the window was created is restyled; upper case on
        // both sides makes the match ignore case.
        if (zel::UpperCase(r.FieldByName("ANNO").AsString()) != zel::UpperCase(CartellaAnnoToStr(aperta_))) return;
        const TFComuniForm* k = FComuni();
        // The style comes from the common form, or from StileComune with default colours when that
        // form does not exist. A colour of clNone leaves the grid's own.
        if (const std::optional<TStile> e = k ? k->Stile("EditAttivo") : StileComune("EditAttivo", TColoriGriglia{})) {
            if (e->Sfondo != clNone) s.Color = e->Sfondo;
            if (e->Testo != clNone) s.TextColor = e->Testo;
        }
    };
    cxGAnni->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "Passa") cxBotPassaPropertiesButtonClick();
    };
    DsAnni->SetDataSet(&cds_);
    CaricaAnni();
}

// cds_ is destroyed before the base class part of the form, so the data source must let go of it
// first or it would point at a dead data set.
TFSelezioneAnno::~TFSelezioneAnno() { DsAnni->SetDataSet(nullptr); }

void TFSelezioneAnno::CaricaAnni() {
    // The qualifier is needed: inside the class the plain name finds this method, which takes no
    // argument.
    anni_ = zelvora::CaricaAnni(amb_);
    cds_.EmptyDataSet();
    for (const TAnnoAzienda& a : anni_) {
        // A year that did not open keeps its name and gets nulls elsewhere, so its row is listed
        // but its Passa cell shows nothing.
        if (a.Passa)
            cds_.LoadRow({a.ANNO, true, a.RagSoc, a.inizio, a.fine, a.versDb});
        else
            cds_.LoadRow({a.ANNO, zel::db::Value(), zel::db::Value(), zel::db::Value(), zel::db::Value(), zel::db::Value()});
    }
    // The notice depends on the first year alone; with no years the caption is left as it was.
    if (!anni_.empty()) st->SetCaption(AvvisoRiapertura(anni_.front()));
    cds_.First();
}

void TFSelezioneAnno::cxBotPassaPropertiesButtonClick() {
    if (!cds_.Active() || cds_.IsEmpty()) return;
    const zel::db::Field passa = cds_.FieldByName("Passa");
    // Follows the same test as the text of the column, so a click on a row without ">>>>" does
    // nothing.
    if (passa.IsNull() || !passa.AsBoolean()) return;
    PassaAllAnno(cds_.FieldByName("ANNO").AsString());
}

// Returns false when the name is not in anni_ or the switch fails, and the window then stays open.
// After Close the form is due to be freed, so nothing here uses it any more.
bool TFSelezioneAnno::PassaAllAnno(const std::string& anno) {
    for (const TAnnoAzienda& a : anni_) {
        if (a.ANNO != anno) continue;
        if (!zelvora::PassaAllAnno(main_, a)) return false;
        Close();
        return true;
    }
    return false;
}

void TFSelezioneAnno::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
