/*
 * Saves and restores grid column layouts, adds a tick-all header to a grid column, refreshes
 * datasets with a warning on failure, and dresses buttons with standard pictures. A layout travels
 * either through an INI file or as a text in the same format; both writers take their keys from
 * one list, and the text is read back through a temporary file by the same restoring code.
 * Restoring works from left to right, putting each stored column in its place and leaving the
 * grid's other columns after them. The button functions all hand their picture and size to one
 * helper, which redraws last.
 */
#include "app/core/windows/U_ZelFunctionGriglie.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "app/core/windows/U_NAV.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/U_ZelRisorseGrafiche.h"
#include "platform/ini/IniFile.h"

namespace zelvora {

using namespace zel::ui;

namespace {

// These names are the stored form of the summary kind. Sommario reads them back, so the two
// functions must change together, and files already saved depend on the spelling.
const char* NomeSommario(TSummaryKind k) {
    switch (k) {
        case skSum: return "Sum";
        case skCount: return "Count";
        case skMin: return "Min";
        case skMax: return "Max";
        default: return "None";
    }
}

// The match is exact and case-sensitive; an unknown or empty text becomes no summary.
TSummaryKind Sommario(const std::string& s) {
    if (s == "Sum") return skSum;
    if (s == "Count") return skCount;
    if (s == "Min") return skMin;
    if (s == "Max") return skMax;
    return skNone;
}

const char* NomeOrdine(TSortOrder o) {
    return o == soAscending ? "Ascending" : o == soDescending ? "Descending" : "None";
}

// Inverse of NomeOrdine; a text other than the two directions means unsorted.
TSortOrder Ordine(const std::string& s) {
    if (s == "Ascending") return soAscending;
    if (s == "Descending") return soDescending;
    return soNone;
}

// For example, column 2 of view "Ordini" is stored in section "Ordini.2".
std::string Sezione(const std::string& nome, int i) { return nome + "." + std::to_string(i); }

// A title on two lines keeps them in the file's one-line value: a line break is
// written as \n and a backslash as \\; any other backslash reads as itself.
std::string TitoloNelFile(const std::string& t) {
    std::string out;
    for (char ch : t) {
        // Backslashes are doubled so that a title holding a real backslash before an n survives:
        // C:\new is stored as C:\\new and does not come back with a line break. Carriage returns
        // are dropped, so a CR LF pair returns as a single LF.
        if (ch == '\\') out += "\\\\";
        else if (ch == '\n') out += "\\n";
        else if (ch != '\r') out += ch;
    }
    return out;
}

std::string TitoloDalFile(const std::string& t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Only the two known pairs are decoded, and the extra ++i skips their second character.
        // The length test keeps a backslash at the very end as a plain character.
        if (t[i] == '\\' && i + 1 < t.size() && (t[i + 1] == 'n' || t[i + 1] == '\\')) {
            out += t[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

// A column's keys in the layout file, in the order they are written.
std::vector<std::pair<std::string, std::string>> VociColonna(const TColumn& c) {
    // Used by both SalvaGriglia and TestoGriglia, which keeps file and text alike. ApriGriglia
    // reads the keys by name, so a key added here has no effect until it is read there too.
    return {{"FieldName", c.FieldName},
            {"Title", TitoloNelFile(c.Title)},
            {"Width", std::to_string(c.Width)},
            {"Visible", c.Visible ? "1" : "0"},
            {"Summary", NomeSommario(c.Summary)},
            {"SortOrder", NomeOrdine(c.SortOrder)},
            {"SortIndex", std::to_string(c.SortIndex)},
            {"GroupIndex", std::to_string(c.GroupIndex)}};
}

}  // namespace

void SalvaGriglia(const TDBGrid& Griglia, const std::string& Nome, const std::string& fileIni) {
    zel::ini::TIniFile ini(fileIni);
    const int n = Griglia.ColumnCount();
    // The count decides how many sections are read back. After saving 10 columns and then 8,
    // sections 8 and 9 are still in the file but are ignored.
    ini.WriteInteger(Nome, "Colonne", n);
    for (int i = 0; i < n; ++i)
        for (const auto& [chiave, valore] : VociColonna(Griglia.Columns(i))) ini.WriteString(Sezione(Nome, i), chiave, valore);
}

void ApriGriglia(TDBGrid& Griglia, const std::string& Nome, const std::string& fileIni, bool banded) {
    zel::ini::TIniFile ini(fileIni);
    if (!ini.SectionExists(Nome)) return;
    // A negative count is treated as zero, so no column is touched.
    const int n = std::max(0, ini.ReadInteger(Nome, "Colonne", 0));
    int posto = 0;  // where the next stored column goes
    for (int i = 0; i < n; ++i) {
        const std::string s = Sezione(Nome, i);
        // A missing section is skipped without advancing posto: with sections 0 and 2 present,
        // their columns land at positions 0 and 1.
        if (!ini.SectionExists(s)) continue;
        const std::string campo = ini.ReadString(s, "FieldName", "");
        const std::string titolo = TitoloDalFile(ini.ReadString(s, "Title", ""));
        std::optional<int> trovata;
        // Columns before posto are already placed, so the search starts after them. Two stored
        // columns on the same field thus match two different grid columns instead of the same one
        // twice.
        for (int c = posto; c < Griglia.ColumnCount(); ++c) {
            const TColumn& col = Griglia.Columns(c);
            // A column without a field has only its title to be recognised by; a bound column is
            // matched by field alone, so its title may have changed.
            if (campo.empty() ? (col.FieldName.empty() && col.Title == titolo) : col.FieldName == campo) {
                trovata = c;
                break;
            }
        }
        if (!trovata) {
            Griglia.AddColumn(campo, titolo);
            // The code counts on the new column being the last one; the move below then brings it
            // to its place.
            trovata = Griglia.ColumnCount() - 1;
        }
        // With grid columns A, B, C and a file listing C, A: C moves from 2 to 0, A is then found
        // at 1 where it belongs, and B stays last.
        if (*trovata != posto) Griglia.MoveColumn(*trovata, posto);
        // The reference is taken only after adding and moving, since both can change what stands
        // at this position.
        TColumn& col = Griglia.Columns(posto);
        col.Title = titolo;
        // Here and below the column's current value is the default, so a key absent from the file
        // changes nothing.
        col.Width = ini.ReadInteger(s, "Width", col.Width);
        col.Visible = ini.ReadBool(s, "Visible", col.Visible);
        if (banded) col.Summary = Sommario(ini.ReadString(s, "Summary", NomeSommario(col.Summary)));
        col.SortOrder = Ordine(ini.ReadString(s, "SortOrder", NomeOrdine(col.SortOrder)));
        col.SortIndex = ini.ReadInteger(s, "SortIndex", col.SortIndex);
        col.GroupIndex = ini.ReadInteger(s, "GroupIndex", col.GroupIndex);
        ++posto;
    }
    Griglia.ColumnsChanged();
}

namespace {
// A folder of our own for the layout file's round trip, removed with everything in it.
struct CartellaGriglia {
    std::filesystem::path p;
    CartellaGriglia() {
        std::string modello = (std::filesystem::temp_directory_path() / "zelgriglia.XXXXXX").string();
        // mkdtemp replaces the X characters in place with a unique suffix, which is why the path
        // is built in a writable string and copied to p only afterwards.
        if (!::mkdtemp(modello.data())) throw std::runtime_error("Impossibile creare la cartella temporanea della griglia");
        p = modello;
    }
    ~CartellaGriglia() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, as a destructor must
        // not throw.
        std::filesystem::remove_all(p, ec);
    }
    std::string File() const { return (p / "griglia.ini").string(); }
};
// One fixed section name for writing and reading, so the text does not depend on the view's name
// and can be applied to another grid.
const char* const kSezioneTesto = "Griglia";
}  // namespace

std::string TestoGriglia(const TDBGrid& Griglia) {
    // The file SalvaGriglia writes, composed at once (the file writes one key at a time).
    const int n = Griglia.ColumnCount();
    // A grid with two columns starts with "[Griglia]", "Colonne=2" and "[Griglia.0]", each on its
    // own line.
    std::string t = std::string("[") + kSezioneTesto + "]\nColonne=" + std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) {
        t += "[" + Sezione(kSezioneTesto, i) + "]\n";
        for (auto [chiave, valore] : VociColonna(Griglia.Columns(i))) {
            // A raw line break would end the value early and turn its rest into a separate line of
            // the file. Titles arrive here already escaped, so their breaks are kept.
            std::replace(valore.begin(), valore.end(), '\n', ' ');
            std::replace(valore.begin(), valore.end(), '\r', ' ');
            t += chiave + "=" + valore + "\n";
        }
    }
    return t;
}

void ApplicaTestoGriglia(TDBGrid& Griglia, const std::string& testo) {
    if (testo.empty()) return;
    const CartellaGriglia c;
    {
        // The inner block closes the stream, and so flushes the text to disk, before ApriGriglia
        // opens the same file.
        std::ofstream out(c.File(), std::ios::binary);
        out << testo;
    }
    // Called without banded, so summaries contained in the text are not restored.
    ApriGriglia(Griglia, kSezioneTesto, c.File());
}

void NascondiColonneNulle(TDBGrid& Grid) {
    for (int i = 0; i < Grid.ColumnCount(); ++i) {
        TColumn& c = Grid.Columns(i);
        if (c.Title.empty() && c.FieldName.empty()) c.Visible = c.VisibleForCustomization = false;
    }
    Grid.ColumnsChanged();
}

namespace {

// A header picture of the resources folder; a missing one leaves the header bare
// rather than failing the click.
TBitmap FiguraSpunta(const std::string& resDir, const char* file) {
    std::error_code ec;
    const std::string path = resDir + file;
    return std::filesystem::is_regular_file(path, ec) ? TBitmap::LoadFromFile(path) : TBitmap();
}

}  // namespace

void caricaCheck(TDBGrid& Grid, int colonna, const std::string& resDir) {
    TColumn& col = Grid.Columns(colonna);
    col.HeaderGlyph = FiguraSpunta(resDir, "ck0.bmp");
    col.Tag = 0;
    // The handler remembers the field name rather than the index, because columns can be moved
    // after this call.
    const std::string campo = col.FieldName;
    // The previous handler is kept and gets the clicks on other columns. Calling caricaCheck for a
    // second column therefore chains the two handlers, and both columns work.
    Grid.OnTitleClick = [&Grid, campo, resDir, prev = Grid.OnTitleClick](TColumn& c) {
        if (c.FieldName != campo) {
            if (prev) prev(c);
            return;
        }
        std::intptr_t nuovo = c.Tag;
        if (c.Tag == 0) {
            c.HeaderGlyph = FiguraSpunta(resDir, "ck1.bmp");
            nuovo = 1;
        } else if (c.Tag == 1) {
            c.HeaderGlyph = FiguraSpunta(resDir, "ck0.bmp");
            nuovo = 0;
        }
        TDataSource* src = Grid.DataSource();
        // Without an open dataset only the header changes; no row is written.
        zel::db::Dataset* ds = src ? src->DataSet() : nullptr;
        if (ds && ds->Active()) {
            // Bound controls are detached during the loop so that they do not follow every row.
            // They must be enabled again on both paths, hence the catch that re-enables and
            // rethrows.
            src->DisableControls();
            try {
                ds->First();
                while (!ds->Eof()) {
                    ds->Edit();
                    ds->FieldByName(campo).SetValue(zel::db::Value(static_cast<std::int64_t>(nuovo)));
                    ds->Post();
                    ds->Next();
                }
                // The loop ends past the last row, so the cursor goes back to the first; the row
                // that was current before the click is not restored.
                ds->First();
            } catch (...) {
                src->EnableControls();
                throw;
            }
            src->EnableControls();
        }
        c.Tag = nuovo;
        Grid.ColumnsChanged();
    };
}

void ApriCds(TCdsChiave& cds, const std::string& nome, const CAvviso& sms) {
    try {
        if (cds.Active())
            cds.Refresh();
        else
            cds.Open();
    } catch (const std::exception&) {
        // Closing after a failure leaves one definite state: the dataset is either open with fresh
        // data or closed.
        cds.Close();
        Avvisa(sms, "Non riesco ad aprire il cds: " + nome);
    }
}

void Rinfresca(TCdsChiave& cds, const std::string& nome, const CAvviso& sms) {
    if (!cds.Active()) return;
    try {
        cds.Refresh();
    } catch (const std::exception& e) {
        // Unlike ApriCds this leaves the dataset open and adds the error's own text to the
        // warning.
        Avvisa(sms, std::string("Errore refresh tabella:") + CRLF + nome + CRLF + e.what());
    }
}

namespace {

// Tells Veste whether to leave the button's auto-size setting alone or to switch it off.
enum class Auto { Invariato, Spento };

// A width or height of 0 keeps the button's current one: ZelBot passes 0 and 21, so only the
// height changes. Auto-size goes off before the bounds are set, and the redraw comes last so that
// it uses the new picture, tag and size.
void Veste(ZelBitBtn& B, const TBitmap& g, Auto a, int tag, int w = 0, int h = 0) {
    B.SetAnimGlyph(g);
    if (a == Auto::Spento) B.SetAutoSize(false);
    B.SetTag(tag);
    if (w > 0 || h > 0) B.SetBounds(B.Left(), B.Top(), w > 0 ? w : B.Width(), h > 0 ? h : B.Height());
    B.Disegna();
}

}  // namespace

void ZelBot(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.MedioZel(), Auto::Spento, 1, 0, 21); }
void ZelOKBot(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.Ok25(), Auto::Invariato, 0, 104, 25); }
void ZelAnnullaBot(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.Annulla25(), Auto::Invariato, 0, 104, 25); }
void ZelSalvaBot(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.SalvaZel(), Auto::Invariato, 0); }
void ZelSalvaFileBot(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.SalvaFileZel(), Auto::Invariato, 0); }
void ZelModificaBot(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.ModificaZel(), Auto::Invariato, 0); }
void ZelAggiungiBot(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.New(), Auto::Invariato, 0); }
void ZelBotEsporta(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.BtnEsporta(), Auto::Spento, 0); }
void ZelBotPrimo(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.Primo(), Auto::Spento, 0); }
void ZelBotPrecedente(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.Precedente(), Auto::Spento, 0); }
void ZelBotSeguente(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.Seguente(), Auto::Spento, 0); }
void ZelBotUltimo(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.Ultimo(), Auto::Spento, 0); }
void ZelBotRefresh(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.BtnRefresh(), Auto::Spento, 0); }
void ZelBotCassetto(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.BtnCassetto(), Auto::Spento, 0); }
void ZelBotElimina(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.BtnCestino(), Auto::Spento, 0); }
void ZelBotStampa(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.BtnStampa(), Auto::Spento, 0); }
void ZelBotScarto(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.BtnScarto(), Auto::Spento, 0); }
void ZelBotVideo(ZelBitBtn& B, TZelBmp& z) { Veste(B, z.StampaVideo(), Auto::Spento, 0); }

void ZelBotAttivo(ZelBitBtn& B, bool Attivo) {
    B.SetEnabled(Attivo);
    // The button's look is drawn by Disegna, so a change of state needs a new drawing.
    B.Disegna();
}

}  // namespace zelvora
