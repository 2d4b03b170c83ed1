// The document editor's rows: the entry line, moving and inserting rows, measures and
// variants, batches, the rows' extra columns, the totals shown.
#include "app/documents/windows/U_DocumentiAccompagnatori.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/documents/windows/internal/DocumentiAccompagnatori.h"
#include "app/records/U_ObjArticolo.h"
#include "app/records/U_ObjIva.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"

namespace zelvora {

using namespace zel::ui;

using namespace accompagnatori;

// Moves row data between three places: the entry line's boxes, the rows in doc_, and the grid
// dataset righe_ that shows them. Record n of the grid stands for row n - 1 of the document, and
// the methods rely on that match. Changes go to doc_ first, and Mostra or LottoDaGriglia then
// brings them back to the grid. rigaLinea_ tells which row the entry line holds (-1 for a new
// one), posizioneNuova_ where the next new row goes, and appesa_ which row a grid insertion has
// produced. carica_ is raised while code, not the user, writes fields.
int TFDocumentiAccompagnatori::RigaCorrente() const { return righe_.IsEmpty() ? -1 : righe_.RecNo() - 1; }

// An index out of range is ignored, so the -1 that RigaCorrente gives for an empty grid can be
// passed as it is.
void TFDocumentiAccompagnatori::VaiARiga(int i) {
    if (i >= 0 && i < static_cast<int>(doc_.Righe().size())) righe_.SetRecNo(i + 1);
}

void TFDocumentiAccompagnatori::SuClick() {
    const int i = RigaCorrente();
    // Below 1 covers both the empty grid (-1) and the first row (0), which cannot go higher.
    if (doc_.Stato() == TStatoDoc::stBrowse || i < 1) return;
    // The arguments are the first row, how many rows, and the target position counted before the
    // move. Row 2 goes to target 1 and takes the place of row 1.
    if (!doc_.SpostaRighe(static_cast<std::size_t>(i), 1, static_cast<std::size_t>(i - 1))) return;
    Mostra();
    VaiARiga(i - 1);
}

void TFDocumentiAccompagnatori::GiuClick() {
    const int i = RigaCorrente();
    if (doc_.Stato() == TStatoDoc::stBrowse || i < 0 || i + 1 >= static_cast<int>(doc_.Righe().size())) return;
    // The target is counted with the row still in place, hence i + 2: moving row 1 down passes 3,
    // the gap after row 2, and the row ends at index 2.
    if (!doc_.SpostaRighe(static_cast<std::size_t>(i), 1, static_cast<std::size_t>(i + 2))) return;
    Mostra();
    VaiARiga(i + 1);
}

void TFDocumentiAccompagnatori::InsSuClick() {
    // Only the place is remembered here; AggiungiRigaClick uses it for the next row. With index 1
    // selected the new row takes index 1, and an empty grid gives 0.
    if (doc_.Stato() != TStatoDoc::stBrowse) posizioneNuova_ = std::max(RigaCorrente(), 0);
}

void TFDocumentiAccompagnatori::InsGiuClick() {
    // With index 1 selected the new row goes to 2; an empty grid gives -1 + 1, so 0.
    if (doc_.Stato() != TStatoDoc::stBrowse) posizioneNuova_ = RigaCorrente() + 1;
}

void TFDocumentiAccompagnatori::RiordinaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const int i = RigaCorrente();
    const std::size_t n = doc_.Righe().size();
    // Nothing moves: the rows are numbered as they stand.
    if (!doc_.SpostaRighe(0, n, n)) return;
    Mostra();
    VaiARiga(i);
}

// Choosing the same customer again only redraws, so contacts picked by hand are kept.
void TFDocumentiAccompagnatori::Cliente(int id) {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    if (id != doc_.Testa().ID_CLI()) {
        doc_.ImpostaCliente(id);
        CaricaContatti(true);
    }
    Mostra();
}

// Refills the phone and e-mail lists for the head's customer. With preferiti false the head's own
// phone and e-mail are not touched.
void TFDocumentiAccompagnatori::CaricaContatti(bool preferiti) {
    rDOCMAST& t = doc_.Testa();
    contattiCliente_ = t.ID_CLI();
    const TContattiCliente c = ContattiCliente(amb_.Documento.Rec, t.ID_CLI());
    TEL_DES->Items().Assign(c.Telefoni);
    EMAIL_DES->Items().Assign(c.Email);
    // Another customer brings its own preferred ones, also none.
    // One longer than the document holds is left for the user to choose.
    if (preferiti) {
        // Cutting to 20 characters leaves a fitting number equal to itself, so equality means that
        // it fits. A number of 22 characters fails the test and the field is emptied, not
        // shortened.
        t.SetTEL_DES(Taglia(c.TelPre, 20) == c.TelPre ? c.TelPre : std::string());
        t.SetEMAIL_DES(Taglia(c.EmailPre, 60) == c.EmailPre ? c.EmailPre : std::string());
    }
}

void TFDocumentiAccompagnatori::ProponiArticolo(int ID_AAA) {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    // A new item on the line: the line is a new row now.
    rigaLinea_ = -1;
    const TPropostaArticolo p = doc_.PropostaArticolo(ID_AAA);
    RigaDescrizione->SetText(p.Descrizione);
    // With no item the price box is left blank, so a zero is not taken for a typed price.
    RigaPrezzo->SetText(ID_AAA > 0 ? Prezzo(p.Prezzo) : "");
    // Marks the field change as made by code until the flag is lowered again.
    carica_ = true;
    scelte_.FieldByName("RIGA_ID_IVA").SetValue(p.ID_IVA > 0 ? zel::db::Value(p.ID_IVA) : zel::db::Value());
    carica_ = false;
}

// Copies a row into the entry line for editing. The batch, packages, commission, gross, pieces and
// tare boxes are not filled from the row.
void TFDocumentiAccompagnatori::RigaInLinea(std::size_t i) {
    if (i >= doc_.Righe().size()) return;
    const rDOCDET& r = doc_.Righe()[i];
    carica_ = true;
    // A dataset has to be in edit mode before its fields can be written.
    if (scelte_.State() == zel::db::DataSetState::Browse) scelte_.Edit();
    scelte_.FieldByName("ID_AAA").SetValue(r.ID_AAA() > 0 ? zel::db::Value(r.ID_AAA()) : zel::db::Value());
    scelte_.FieldByName("RIGA_ID_IVA").SetValue(r.ID_IVA() > 0 ? zel::db::Value(r.ID_IVA()) : zel::db::Value());
    carica_ = false;
    RigaDescrizione->SetText(doc_.DescrizioneRiga(i));
    RigaQuantita->SetText(Quantita(r.QUANTITA()));
    RigaPrezzo->SetText(Prezzo(PrezzoRiga(r, doc_.Testa().IVAINC())));
    RigaSconto->SetText(zel::Trim(r.SCONTO()));
    // Set last: ProponiArticolo, should it run while the line is being filled, would have put this
    // back to -1.
    rigaLinea_ = static_cast<int>(i);
}

// Makes the entry line ready for a new row. A pending posizioneNuova_ is left alone, so a place
// asked for with the insert buttons survives this call.
void TFDocumentiAccompagnatori::PulisciLinea() {
    carica_ = true;
    if (scelte_.State() == zel::db::DataSetState::Browse) scelte_.Edit();
    scelte_.FieldByName("ID_AAA").Clear();
    scelte_.FieldByName("RIGA_ID_IVA").Clear();
    carica_ = false;
    for (TEdit* e : {RigaDescrizione, RigaPrezzo, RigaSconto, RigaLotto, RigaColli, RigaProvvigione, RigaLordo, RigaPezzi,
                     RigaTara})
        e->SetText("");
    // While a document is being edited the box offers the quantity for a new row; while browsing
    // it is blank.
    RigaQuantita->SetText(doc_.Stato() == TStatoDoc::stBrowse ? "" : Quantita(doc_.QuantitaNuovaRiga()));
    rigaLinea_ = -1;
}

bool TFDocumentiAccompagnatori::LeggiDatiLinea(TDatiLinea& d) {
    // Reading stops at the first number that is not valid. d may then be partly filled, so callers
    // must drop it when the result is false.
    if (!Numero(RigaQuantita, "Quantità", false, d.quantita) || !Numero(RigaPrezzo, "Prezzo", false, d.prezzo) ||
        !Numero(RigaColli, "Colli", true, d.colli) || !Numero(RigaProvvigione, "Provv. %", false, d.provvigione) ||
        !Numero(RigaLordo, "Lordo", false, d.lordo) || !Numero(RigaPezzi, "Pezzi", false, d.pezzi) ||
        !Numero(RigaTara, "Tara", false, d.tara))
        return false;
    d.sconto = zel::Trim(RigaSconto->Text());
    if (!ScontoLeggibile(d.sconto)) {
        Avvisa("Valore non valido per Sconto: " + d.sconto);
        Focalizza(RigaSconto);
        return false;
    }
    return true;
}

// Adds the entry line as a new row: an item row when an item is given, otherwise a free row. The
// row is created at the end, completed with the typed values, and then moved to the place asked
// for.
void TFDocumentiAccompagnatori::AggiungiRigaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    // The whole line is read first: nothing is added while a value cannot be read.
    int articolo = 0;
    // An unreadable item stops here; a readable text that leaves 0 leads to the free row further
    // on.
    if (!ChiaveDigitata(RigaArticolo->Text(), articolo)) {
        Avvisa("Valore non valido per Articolo: " + zel::Trim(RigaArticolo->Text()));
        Focalizza(RigaArticolo);
        return;
    }
    TDatiLinea dati;
    if (!LeggiDatiLinea(dati)) return;
    const std::optional<zel::Currency>&q = dati.quantita, &prezzo = dati.prezzo;
    const std::string& sconto = dati.sconto;
    const int iva = Valore(scelte_.FieldByName("RIGA_ID_IVA"));
    // i is the index the new row will have: with three rows it is 3. prima keeps the old count, to
    // tell afterwards how many rows were added.
    std::size_t i = doc_.Righe().size();
    const std::size_t prima = i;
    if (articolo > 0) {
        // The typed id is loaded and compared with the one that comes back; if they differ, no
        // such item exists.
        if (TdbArticolo(amb_.Documento.Rec, articolo).ID_AAA() != articolo) {
            Avvisa("Articolo inesistente: " + std::to_string(articolo));
            Focalizza(RigaArticolo);
            return;
        }
        doc_.AggiungiArticolo(articolo, q);
        // What the line shows besides the item's own values: the user's.
        const rDOCDET& r = doc_.Righe()[i];
        if (iva > 0 && iva != r.ID_IVA() && !doc_.CambiaIva(i, iva)) {
            Mostra();
            return;
        }
        // A blank price keeps the one the row got from its item, whereas a free row without a
        // price takes zero.
        if (prezzo) doc_.CambiaPrezzoDigitato(i, *prezzo);
    } else if (!doc_.AggiungiRigaLibera(RigaDescrizione->Text(), prezzo.value_or(zel::Currency()), q, iva)) {
        Mostra();  // the entry line stays for the missing VAT code
        return;
    } else {
        i = doc_.Righe().size() - 1;
    }
    // On a new row a blank discount changes nothing, so one that came with the item stays.
    if (!sconto.empty()) doc_.CambiaSconto(i, sconto);
    DatiRiga(i, dati);
    // Asked with "insUp"/"InsDw": the rows just added (a kit's several) go there.
    const std::size_t dopo = doc_.Righe().size();
    if (posizioneNuova_ >= 0 && dopo > prima) {
        // A remembered place beyond the end is limited to the old row count: place 9 with five
        // rows becomes 5.
        const std::size_t dove = std::min(static_cast<std::size_t>(posizioneNuova_), prima);
        // With five rows, a kit of three and place 2, rows 5 to 7 move to 2 and i goes from 5 to
        // 2. If the move is refused, i still points to where the rows are.
        if (doc_.SpostaRighe(prima, dopo - prima, dove)) i = dove + (i - prima);
    }
    // The place serves one addition. The early returns above skip this line, so it is still valid
    // when the user corrects the line and tries again.
    posizioneNuova_ = -1;
    PulisciLinea();
    Mostra();
    // Comes after the move and the redraw, because the variants are tied to the row's final index.
    if (articolo > 0) ApriVarianti(i);
}

void TFDocumentiAccompagnatori::TipoOrdineChange() {
    if (doc_.Stato() == TStatoDoc::stBrowse || DES_TIPO_ORDINE->ItemIndex() < 0) return;
    // The position in the list is itself the stored value, so the order of the entries must not
    // change.
    doc_.Testa().SetDES_TIPO_ORDINE(DES_TIPO_ORDINE->ItemIndex());
}

void TFDocumentiAccompagnatori::MisuraClick(TObject* Sender) {
    if (doc_.Stato() == TStatoDoc::stBrowse) return;
    const TTipoMisura tipo = Sender == BtnArea        ? TTipoMisura::Area
                             : Sender == BtnPerimetro ? TTipoMisura::Perimetro
                                                      : TTipoMisura::Volume;
    // The unique_ptr destroys the dialog on each way out of the method, so d must not be used
    // after it.
    std::unique_ptr<TFCalcoloMisure> d(
        new TFCalcoloMisure(this, tipo, doc_.DecimaliQuantita(), [this](const std::string& t) { Avvisa(t); }));
    // A row already measured shows its values again; the perimeter starts empty each time.
    if (rigaLinea_ >= 0 && static_cast<std::size_t>(rigaLinea_) < doc_.Righe().size() && tipo != TTipoMisura::Perimetro) {
        const rDOCDET& r = doc_.Righe()[static_cast<std::size_t>(rigaLinea_)];
        const auto testo = [](zel::Currency c) { return c.IsZero() ? std::string() : zel::FormatCurr("0.####", c); };
        // The third and fourth measures go to different boxes: for an area FQ3 is the pieces and
        // FQ4 goes to Q4; for a volume FQ3 goes to P and FQ4 is the pieces.
        const bool area = tipo == TTipoMisura::Area;
        d->H->SetText(testo(r.FQ1));
        d->L->SetText(testo(r.FQ2));
        (area ? d->PEZZI : d->P)->SetText(testo(r.FQ3));
        (area ? d->Q4 : d->PEZZI)->SetText(testo(r.FQ4));
    }
    if (d->ShowModal() != mrOk || !d->Misura) return;
    // The row the entry line shows, or the one it makes.
    int riga = rigaLinea_;
    if (riga < 0) {
        const std::size_t prima = doc_.Righe().size();
        // Read before AggiungiRigaClick, which sets posizioneNuova_ back to -1 when it succeeds.
        const int dove = posizioneNuova_;
        RigaQuantita->SetText(zel::FormatCurr("0.####", d->Misura->Quantita));
        AggiungiRigaClick();
        if (doc_.Righe().size() == prima) return;  // the line could not be added: said
        // Repeats the placing rule of AggiungiRigaClick to find the new row: place 2 with five
        // rows gives 2, and no place gives 5, the end. The two must be kept alike.
        riga = static_cast<int>(dove >= 0 ? std::min(static_cast<std::size_t>(dove), prima) : prima);
    }
    const std::size_t i = static_cast<std::size_t>(riga);
    doc_.CambiaMisure(i, d->Misura->Quantita, d->Q1v, d->Q2v, d->Q3v, d->Q4v);
    doc_.AggiungiDescrizioneMisura(i, d->Misura->Descrizione);
    PulisciLinea();
    Mostra();
}

// Offers the item's variants for a row. varianti_ is given the row and its item here, and
// RigaVarianti takes the row back when the chosen variants arrive.
void TFDocumentiAccompagnatori::ApriVarianti(std::size_t riga) {
    if (riga >= doc_.Righe().size() || !amb_.Documento.Rec.Dati) return;
    const int id = doc_.Righe()[riga].ID_AAA();
    if (!varianti_.Chiedi(amb_.Documento.Rec.Connessione(), riga, id)) return;
    // Either the function or its result may be missing; both cases lead to the ApriPopColori
    // window.
    const TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    if (v && v->InserimentoVarianti() == 1) ApriRicercaVarianti(id, this);
    else ApriPopColori(TModalitaVarianti::Giacenza, id, this);
}

int TFDocumentiAccompagnatori::RigaVarianti() {
    // The row is taken back before the state is examined, so Prendi runs even when the document is
    // no longer being edited and the answer is -1.
    const int r = varianti_.Prendi(doc_.Righe().size(), [this](std::size_t i) { return doc_.Righe()[i].ID_AAA(); });
    return doc_.Stato() == TStatoDoc::stBrowse ? -1 : r;
}

void TFDocumentiAccompagnatori::VarianteScelta(int ID_AAA) {
    const int r = RigaVarianti();
    if (r < 0) return;
    // The variant replaces the item on the same row; no row is added.
    doc_.CambiaArticolo(static_cast<std::size_t>(r), ID_AAA);
    Mostra();
}

// For quantities 2, 1 and 4 the original row becomes the first variant with 2, and two new rows
// follow with 1 and 4. An empty list leaves the row as it is.
void TFDocumentiAccompagnatori::VariantiCaricate(const std::vector<TQuantitaVariante>& righe) {
    const int r = RigaVarianti();
    if (r < 0) return;
    // The first child takes the row typed, the others follow as new rows.
    for (std::size_t k = 0; k < righe.size(); ++k) {
        if (k == 0) {
            doc_.CambiaArticolo(static_cast<std::size_t>(r), righe[k].ID_AAA);
            doc_.CambiaQuantita(static_cast<std::size_t>(r), righe[k].QUAN);
        } else {
            doc_.AggiungiArticolo(righe[k].ID_AAA, righe[k].QUAN);
        }
    }
    Mostra();
}

// Works in two clicks: the first brings the selected row into the entry line, the second, with the
// same row still selected, writes the line back.
void TFDocumentiAccompagnatori::ModificaRigaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || righe_.IsEmpty()) return;
    // RecNo counts from 1 and the document's rows from 0.
    const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
    if (i >= doc_.Righe().size()) return;
    // The line shows another row (or a new one): it takes this one first, to be changed.
    if (rigaLinea_ != static_cast<int>(i)) {
        RigaInLinea(i);
        Focalizza(RigaQuantita);
        return;
    }
    TDatiLinea dati;
    // All numbers are read before the first change, so an unreadable one leaves the row untouched.
    if (!LeggiDatiLinea(dati)) return;
    const std::optional<zel::Currency>&q = dati.quantita, &prezzo = dati.prezzo;
    const std::string& sconto = dati.sconto;
    const int iva = Valore(scelte_.FieldByName("RIGA_ID_IVA"));
    const rDOCDET& r = doc_.Righe()[i];
    if (iva > 0 && iva != r.ID_IVA() && !doc_.CambiaIva(i, iva)) {
        Mostra();
        return;
    }
    // Only a free row takes its description from the line; on an item row the text in the box is
    // not written back.
    if (r.ID_AAA() < 1 && RigaDescrizione->Text() != doc_.DescrizioneRiga(i)) doc_.CambiaDescrizione(i, RigaDescrizione->Text());
    // A blank quantity means unchanged, and an equal one is not set again.
    if (q && *q != doc_.Righe()[i].QUANTITA()) doc_.CambiaQuantita(i, *q);
    if (prezzo) doc_.CambiaPrezzoDigitato(i, *prezzo);
    // Blank counts as a value here: emptying the box removes the row's discount, unlike in
    // AggiungiRigaClick.
    if (sconto != zel::Trim(doc_.Righe()[i].SCONTO())) doc_.CambiaSconto(i, sconto);
    DatiRiga(i, dati);
    PulisciLinea();
    Mostra();
}

// Applies the boxes shared by adding and changing a row. A blank box leaves the row's value as it
// is.
void TFDocumentiAccompagnatori::DatiRiga(std::size_t i, const TDatiLinea& d) {
    const std::string lotto = zel::Trim(RigaLotto->Text());
    if (!lotto.empty()) {
        // An existing batch of the row's item is chosen by its code; any other text
        // is the row's own batch code.
        int esistente = 0;
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            // If several batches of the item have the same code, the descending order picks the
            // one with the highest id. Both sides are trimmed, so padding does not prevent a
            // match.
            zel::db::Statement s(tr, "Select First 1 ID_LOTTO From LOTTO Where Trim(LOTTO) = :L And ID_AAA = :A "
                                     "Order By ID_LOTTO Desc");
            s.Set("L", lotto);
            s.Set("A", doc_.Righe()[i].ID_AAA());
            if (s.Next()) esistente = s.GetInt(0);
        });
        if (esistente > 0)
            doc_.ScegliLotto(i, esistente);
        else
            doc_.CambiaLotto(i, TCampoLotto::LOTTO, lotto);
    }
    // The raw value is the number times Scale, so the integer division gives 3 back for 3
    // packages.
    if (d.colli) doc_.CambiaColli(i, static_cast<int>(d.colli->Raw() / zel::Currency::Scale));
    if (d.provvigione) doc_.CambiaProvvigione(i, *d.provvigione);
    // Gross weight decides for all three: without it pieces and tare are ignored, and with it a
    // blank one of these counts as zero.
    if (d.lordo) doc_.CambiaLordoTara(i, *d.lordo, d.pezzi.value_or(zel::Currency()), d.tara.value_or(zel::Currency()));
}

// Builds one grid record in the column order of righe_. LottoDaGriglia writes these values by
// position, so a change in their order or number must be matched in the dataset.
std::vector<zel::db::Value> TFDocumentiAccompagnatori::ValoriRiga(std::size_t i, std::map<int, std::string>& aliquote) {
    const rDOCDET& r = doc_.Righe()[i];
    const rDOCMAST& t = doc_.Testa();
    const TAmbienteRecord& rec = amb_.Documento.Rec;
    // The caller's map keeps the text of each VAT code, so rows sharing a code need a single
    // lookup. A row without a code gets an empty text.
    if (!aliquote.count(r.ID_IVA())) aliquote[r.ID_IVA()] = r.ID_IVA() > 0 ? zel::Trim(TDbIVA(rec, r.ID_IVA()).IV_A()) : "";
    std::vector<zel::db::Value> v{r.ORD(),
                                  r.ID_AAA() > 0 ? zel::db::Value(zel::Trim(TdbArticolo(rec, r.ID_AAA()).CODA()))
                                                 : zel::db::Value(),
                                  doc_.DescrizioneRiga(i),
                                  r.QUANTITA(),
                                  PrezzoRiga(r, t.IVAINC()),
                                  r.SCONTO(),
                                  t.IVAINC() != 0 ? r.IMPORTO() : r.IMPONIBILE(),
                                  aliquote[r.ID_IVA()],
                                  r.ID_AAA(),
                                  r.ID_LOTTO() > 0 ? zel::db::Value(r.ID_LOTTO()) : zel::db::Value(),
                                  r.CS()};
    if (r.ID_LOTTO() > 0) {
        const TLottoRiga l = doc_.LottoRiga(i);
        v.insert(v.end(), {l.LOTTO, l.NSERIE, l.DATA ? zel::db::Value(*l.DATA) : zel::db::Value(), l.ALTRO});
    } else {
        // Four empty values stand in for the batch columns, so that the unit pushed below stays at
        // index 15 in both cases.
        v.insert(v.end(), {zel::db::Value(), zel::db::Value(), zel::db::Value(), zel::db::Value()});
    }
    v.push_back(r.ID_UM() > 0 ? zel::db::Value(r.ID_UM()) : zel::db::Value());
    return v;
}

void TFDocumentiAccompagnatori::MostraTotali() {
    MostraTotaliTesta(doc_.Testa(), {TOTMERCE, TOTSCONTO, TOTSPESE, TOTIMPONIBILE, TOTIVA, TOTALEFATTURA, TOTALEDAPAGARE,
                                     RAEE_TOT, TOTPROV});
    // The rows' packages, whatever the shipping page says for the whole document.
    int colli = 0;
    // Rows with 2, 0 and 3 packages show 5; a document without rows shows 0.
    for (const rDOCDET& r : doc_.Righe()) colli += r.COLLI();
    TOTCOLLI->SetCaption(std::to_string(colli));
}

// Works from the grid towards the document, against the usual direction: it takes the batch set in
// the current record, applies it to the row, and rewrites that record in place without calling
// Mostra.
void TFDocumentiAccompagnatori::LottoDaGriglia() {
    if (righe_.IsEmpty() || doc_.Stato() == TStatoDoc::stBrowse) return;
    const zel::db::Field a = righe_.FieldByName("ID_AAA"), l = righe_.FieldByName("ID_LOTTO");
    // An empty cell counts as 0, meaning no item or no batch.
    const int aaa = a.IsNull() ? 0 : a.AsInteger(), lotto = l.IsNull() ? 0 : l.AsInteger();
    std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
    if (righe_.State() == zel::db::DataSetState::Insert) {
        // A row the chooser appended for one more batch of the item: a row of the
        // item as the entry line adds it, once the item is there.
        if (aaa < 1) return;
        // The row is added once per insertion. With three rows it gets index 3, and later calls
        // during the same insertion find it in appesa_ and do not add another.
        if (appesa_ < 0) {
            doc_.AggiungiArticolo(aaa);
            appesa_ = static_cast<int>(doc_.Righe().size()) - 1;
        }
        i = static_cast<std::size_t>(appesa_);
    } else {
        // An existing record is current again, so the next insertion must start with a row of its
        // own.
        appesa_ = -1;
    }
    if (i >= doc_.Righe().size()) return;
    if (doc_.Righe()[i].ID_LOTTO() != lotto) doc_.ScegliLotto(i, lotto);
    // The row shows what the document made of it.
    carica_ = true;
    // The guard lowers the flag even if a lookup or a field write throws; otherwise later changes
    // by the user would be taken for the code's own.
    zel::ScopeGuard fine([this] { carica_ = false; });
    std::map<int, std::string> aliquote;
    const std::vector<zel::db::Value> v = ValoriRiga(i, aliquote);
    // Value k goes into field k, which relies on the order built by ValoriRiga.
    for (std::size_t k = 0; k < v.size(); ++k) righe_.Fields(static_cast<int>(k)).SetValue(v[k]);
    MostraTotali();
    MostraLotto();
}

// Shows the current row's batch, leaving out the blank parts: batch A1 with serial 77 reads
// "Lotto: A1 N°serie: 77". An empty grid or a row without a batch clears the caption.
void TFDocumentiAccompagnatori::MostraLotto() {
    std::string t;
    const int i = righe_.IsEmpty() ? -1 : righe_.RecNo() - 1;
    if (i >= 0 && i < static_cast<int>(doc_.Righe().size()) && doc_.Righe()[static_cast<std::size_t>(i)].ID_LOTTO() > 0) {
        const TLottoRiga l = doc_.LottoRiga(static_cast<std::size_t>(i));
        if (!zel::Trim(l.LOTTO).empty()) t += "Lotto: " + zel::Trim(l.LOTTO) + " ";
        if (!zel::Trim(l.NSERIE).empty()) t += "N°serie: " + zel::Trim(l.NSERIE) + " ";
        if (l.DATA) t += " Data: " + zel::FormatDateTime("dd/mm/yyyy", *l.DATA);
    }
    LOTTO_RIGA->SetCaption(zel::Trim(t));
}

// Stores the extra columns of the current grid row straight away, in their own transaction,
// without waiting for the document's save.
void TFDocumentiAccompagnatori::ScriviAggiuntivi() {
    const int i = righe_.IsEmpty() ? -1 : righe_.RecNo() - 1;
    if (i < 0 || i >= static_cast<int>(doc_.Righe().size())) return;
    const int id = doc_.Righe()[static_cast<std::size_t>(i)].ID_DOCDET();
    // The extra values are attached to the stored row's id, which a row not yet saved does not
    // have.
    if (id < 1) {
        Avvisa("Salvare il documento prima di inserire i dati aggiuntivi della riga");
        return;
    }
    std::map<std::string, std::string> valori;
    for (const TColonnaAggiuntiva& c : agg_) {
        const zel::db::Field f = righe_.FieldByName(c.Nome);
        // All the extra columns are collected, not just the one changed, and an empty cell is sent
        // as an empty text.
        valori[c.Nome] = f.IsNull() ? "" : f.AsString();
    }
    try {
        TTransazioneDati t(*amb_.Documento.Rec.Dati);
        SalvaValoriAggiuntivi(t.Tr(), kAgg, "ID_DOCDET_AGG", "ID_DOCDET_AGG", "ID_DOCDET", id, agg_, valori);
        t.Commit();
    } catch (const std::exception& e) {
        Avvisa(std::string("Dati aggiuntivi della riga non salvati\n") + e.what());
    }
}

void TFDocumentiAccompagnatori::EliminaRigaClick() {
    if (doc_.Stato() == TStatoDoc::stBrowse || righe_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(righe_.RecNo() - 1);
    // Without the confirmation nothing has changed, so the entry line keeps what was typed.
    if (!EliminaRigaConfermata(i)) return;
    // The line may still refer to a row by index, and deleting shifts the later ones: once row 2
    // is gone, index 2 is the former row 3. Clearing sets rigaLinea_ to -1.
    PulisciLinea();
    Mostra();
}

}  // namespace zelvora
