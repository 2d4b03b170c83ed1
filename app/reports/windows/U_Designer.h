#pragma once
// TFDesigner: the template designer. Bands and objects are listed; the selected
// object's place, size, font and text are edited, applied to a live preview and
// saved back to the template file (without connection parameters). A band's
// line in the list selects the band: its height is edited. On the preview an
// object is picked by clicking it and moved by dragging it. Objects are added
// to the selected band and bands to the template; the selected line's object or
// band is deleted.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "platform/report/Engine.h"
#include "platform/report/Template.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFDesigner : public TShapedForm {
public:
    explicit TFDesigner(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Designer.zfm

    void Apri(std::shared_ptr<zel::report::Template> t, const std::string& path);
    zel::report::ReportObject* Selezionato() const;
    zel::report::Band* BandaSelezionata() const;

    zel::ui::TListBox* ListaOggetti = nullptr;
    zel::ui::TEdit *cxX = nullptr, *cxY = nullptr, *cxW = nullptr, *cxH = nullptr, *cxSize = nullptr;
    zel::ui::TCheckBox* cxBold = nullptr;
    zel::ui::TMemo* cxTesto = nullptr;
    zel::ui::TButton *BtnApplica = nullptr, *BtnSalva = nullptr, *BtnChiudi = nullptr;
    zel::ui::TImage* Anteprima = nullptr;
    zel::ui::TComboBox *cxTipoOggetto = nullptr, *cxTipoBanda = nullptr, *cxCampo = nullptr;
    zel::ui::TButton *BtnAggiungiOggetto = nullptr, *BtnAggiungiBanda = nullptr, *BtnElimina = nullptr;
    zel::ui::TButton *BtnApri = nullptr, *BtnSalvaConNome = nullptr;
    const std::string& Percorso() const { return path_; }
    const std::shared_ptr<zel::report::Template>& Modello() const { return t_; }

    void OggettoClick();
    void ApplicaClick();
    void SalvaClick();
    // "Apri report": another template of the same folder takes this one's place
    // (its first description line names the folder); nothing chosen, nothing changes.
    void ApriClick();
    // "Salva report con nome": saved in the same folder under the typed name,
    // asking before replacing a file; the template goes on under its new name.
    void SalvaConNomeClick();
    void ChiudiClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);
    // A new object of the kind chosen in cxTipoOggetto, at the top-left corner of
    // the selected band; a "Campo" shows the field chosen in cxCampo.
    void AggiungiOggettoClick();
    // A new band of the kind chosen in cxTipoBanda: a page band the template
    // lacks, or a data band (a detail of the selected data band, on a dataset no
    // band shows yet), or the header or footer of the selected data band.
    void AggiungiBandaClick();
    // Deletes the selected object, or the selected band with its objects (a data
    // band with its details), asking first when the band holds anything.
    void EliminaClick();
    void ListaTasto(zel::ui::Word& key, zel::ui::TShiftState shift);
    void AnteprimaGiu(zel::ui::TMouseButton b, zel::ui::TShiftState s, int x, int y);
    void AnteprimaMuovi(zel::ui::TShiftState s, int x, int y);
    void AnteprimaSu(zel::ui::TMouseButton b, zel::ui::TShiftState s, int x, int y);

    // The page point (mm from the top-left corner) under a point of the preview,
    // as the preview paints the first page; none outside the page.
    std::optional<std::pair<double, double>> PuntoPagina(int x, int y) const;
    // The first page as last drawn: where each object landed.
    const std::vector<zel::report::PlacedItem>& Pagina() const { return pagina_; }

private:
    void Elenca();
    void ElencaCampi();
    void Seleziona(const void* oggettoOBanda);
    void Ridisegna();
    std::shared_ptr<zel::report::Template> t_;
    std::string path_;
    std::vector<zel::report::ReportObject*> oggetti_;  // per list line; null on a band's line
    std::vector<zel::report::Band*> bande_;            // per list line: the line's band
    std::vector<zel::report::PlacedItem> pagina_;
    std::map<std::string, std::vector<std::string>> campi_;  // the datasets' fields, as last filled
    int immagineW_ = 0, immagineH_ = 0;
    // A drag in progress: the object, where it was and where the pointer took it.
    zel::report::ReportObject* trascinato_ = nullptr;
    double inizioX_ = 0, inizioY_ = 0, oggettoX_ = 0, oggettoY_ = 0;
    bool mosso_ = false;
};

// The report host's designer port: a new designer window on the template.
void ApriDesigner(std::shared_ptr<zel::report::Template> t, const std::string& path);

}  // namespace zelvora
