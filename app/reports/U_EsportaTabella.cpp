/*
 * Turns a table of shown texts and typed values into one file in the chosen format. EsportaTabella
 * checks the name and the folder, builds the path and calls the writer for the format. The web
 * page, text and XML writers build the whole content in one string and pass it to ScriviFile,
 * while the spreadsheet writer fills cells through libxlsxwriter and checks the result when it
 * closes the workbook. Failures to create or write the file are raised as EEsporta. The typed
 * values matter to the spreadsheet and to the alignment in the web page; the other two formats use
 * the shown text alone.
 */
#include "app/reports/U_EsportaTabella.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace fs = std::filesystem;

namespace {

// XML 1.0 forbids most control characters even escaped: they become spaces.
std::string Escapa(std::string_view s, bool attributo = false) {
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '&': r += "&amp;"; break;
            // A quote would end an attribute value, so it is escaped there; in element text it can
            // stay as it is.
            case '"': r += attributo ? "&quot;" : "\""; break;
            // XML parsers turn these into spaces inside attributes anyway, while in element text
            // they are legal and kept.
            case '\t': case '\n': case '\r': r += attributo ? ' ' : c; break;
            // The cast matters: where char is signed, the bytes of accented UTF-8 letters are
            // negative and would otherwise all turn into spaces.
            default: r += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return r;
}

// A text cell of a tab-separated line: tabs and line ends would split it.
std::string CellaTesto(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return r;
}

// These three types must match the number branches of ScriviXls, whose last branch takes the value
// as Currency without testing it. A type added here needs its own branch there.
bool Numerico(const zel::db::Value& v) {
    return v.Holds<std::int64_t>() || v.Holds<double>() || v.Holds<zel::Currency>();
}

// Writes the whole text, or raises naming the file; a half-written file is removed.
void ScriviFile(const fs::path& file, const std::string& testo) {
    std::ofstream o(file, std::ios::binary | std::ios::trunc);
    if (!o) throw EEsporta("Impossibile creare il file " + file.string() + ": " + std::strerror(errno));
    o.write(testo.data(), static_cast<std::streamsize>(testo.size()));
    // Closing flushes the buffer, so a full disk may show up only now; the stream is tested after
    // this and not before.
    o.close();
    if (!o) {
        // With an error code the removal cannot throw, so the caller gets the write error and not
        // one about the cleanup.
        std::error_code ec;
        fs::remove(file, ec);
        throw EEsporta("Errore nella scrittura del file " + file.string());
    }
}

// Closes the workbook when an exception leaves ScriviXls early. On the normal path the pointer is
// released first, so this does not run.
struct Chiudi {
    void operator()(lxw_workbook* w) const {
        if (w) workbook_close(w);
    }
};

}  // namespace

std::string EstensioneEsporta(TFormatoEsporta f) {
    switch (f) {
        case TFormatoEsporta::Xls: return "xlsx";
        case TFormatoEsporta::Html: return "html";
        case TFormatoEsporta::Txt: return "txt";
        case TFormatoEsporta::Xml: return "xml";
    }
    return {};
}

// Row 0 holds the titles and the data starts at row 1. Each cell is written as a number, a date or
// its shown text, and the column widths are gathered on the way and applied at the end.
void ScriviXls(const TTabellaEsporta& t, const fs::path& file, bool comeTesto) {
    // The library writes the cells' numbers with printf: "12,5" under the desktop's locale.
    zel::CNumbersInThisThread numeri;
    std::unique_ptr<lxw_workbook, Chiudi> wb(workbook_new(file.c_str()));
    if (!wb) throw EEsporta("Impossibile creare il file " + file.string());
    lxw_worksheet* ws = workbook_add_worksheet(wb.get(), "Foglio1");
    lxw_format* titolo = workbook_add_format(wb.get());
    format_set_bold(titolo);
    lxw_format* importo = workbook_add_format(wb.get());
    format_set_num_format(importo, "#,##0.00");
    lxw_format* data = workbook_add_format(wb.get());
    format_set_num_format(data, "dd/mm/yyyy");
    lxw_format* dataOra = workbook_add_format(wb.get());
    format_set_num_format(dataOra, "dd/mm/yyyy hh:mm");

    // Widths start at 8 and grow to the longest text plus 2, up to 60: a text of 20 bytes gives
    // 22, one of 100 gives 60. Cells beyond the last title are written but not measured.
    std::vector<std::size_t> larghezze(t.Titoli.size(), 8);
    auto misura = [&](std::size_t c, const std::string& s) {
        if (c < larghezze.size()) larghezze[c] = std::max(larghezze[c], std::min<std::size_t>(s.size() + 2, 60));
    };
    for (std::size_t c = 0; c < t.Titoli.size(); ++c) {
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), t.Titoli[c].c_str(), titolo);
        misura(c, t.Titoli[c]);
    }
    lxw_row_t r = 1;
    for (const TRigaEsporta& riga : t.Righe) {
        if (t.Albero && riga.Livello > 0) {
            lxw_row_col_options o{0, 0, 0};
            // Spreadsheet outlines have at most 7 levels, so a row at depth 9 is grouped at level
            // 7. Rows at level 0 get no outline.
            o.level = static_cast<uint8_t>(std::min(riga.Livello, 7));
            worksheet_set_row_opt(ws, r, LXW_DEF_ROW_HEIGHT, nullptr, &o);
        }
        for (std::size_t c = 0; c < riga.Celle.size(); ++c) {
            const TCellaEsporta& cella = riga.Celle[c];
            const auto col = static_cast<lxw_col_t>(c);
            misura(c, cella.Testo);
            const zel::db::Value& v = cella.Valore;
            if (!comeTesto && Numerico(v)) {
                if (const auto* i = v.GetIf<std::int64_t>())
                    worksheet_write_number(ws, r, col, static_cast<double>(*i), nullptr);
                else if (const auto* d = v.GetIf<double>())
                    worksheet_write_number(ws, r, col, *d, nullptr);
                else
                    worksheet_write_number(ws, r, col, v.GetIf<zel::Currency>()->ToDouble(), importo);
            } else if (const auto* d = v.GetIf<zel::TDateTime>(); !comeTesto && d && d->Val >= 61.0) {
                // Serial days from 30/12/1899 read the same in the spreadsheet from
                // 1 March 1900 on; earlier dates stay text.
                worksheet_write_number(ws, r, col, d->Val, d->Val == std::floor(d->Val) ? data : dataOra);
            } else if (!cella.Testo.empty()) {
                // Reached by plain texts, by dates too early for a serial number and, with
                // comeTesto, by every cell that shows something. Empty texts are skipped so that
                // the cell stays blank.
                worksheet_write_string(ws, r, col, cella.Testo.c_str(), nullptr);
            }
        }
        ++r;
    }
    for (std::size_t c = 0; c < larghezze.size(); ++c)
        worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             static_cast<double>(larghezze[c]), nullptr);
    // Keeps the title row in view while the data scrolls.
    worksheet_freeze_panes(ws, 1, 0);
    // The library writes the file during this call, so a bad path or a full disk is reported here.
    // The pointer is released because the call also frees the workbook, and the deleter would free
    // it a second time.
    const lxw_error e = workbook_close(wb.release());
    if (e != LXW_NO_ERROR)
        throw EEsporta("Impossibile scrivere il file " + file.string() + ": " + lxw_strerror(e));
}

void ScriviHtml(const TTabellaEsporta& t, const fs::path& file, const std::string& titolo) {
    std::string h = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + Escapa(titolo) +
                    "</title>\n</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<thead>\n<tr>";
    for (const auto& s : t.Titoli) h += "<th>" + Escapa(s) + "</th>";
    h += "</tr>\n</thead>\n<tbody>\n";
    for (const TRigaEsporta& riga : t.Righe) {
        h += "<tr>";
        for (std::size_t c = 0; c < riga.Celle.size(); ++c) {
            const TCellaEsporta& cella = riga.Celle[c];
            std::string stile;
            // A tree's depth is shown as 16 pixels per level in the first column: level 2 gives
            // padding-left:32px.
            if (c == 0 && t.Albero && riga.Livello > 0) stile += "padding-left:" + std::to_string(riga.Livello * 16) + "px;";
            if (Numerico(cella.Valore)) stile += "text-align:right;";
            h += stile.empty() ? "<td>" : "<td style=\"" + stile + "\">";
            h += Escapa(cella.Testo) + "</td>";
        }
        h += "</tr>\n";
    }
    h += "</tbody>\n</table>\n</body>\n</html>\n";
    ScriviFile(file, h);
}

void ScriviTxt(const TTabellaEsporta& t, const fs::path& file) {
    std::string s;
    // Shared by the titles and the data rows: testo picks the string out of either kind of
    // element.
    auto riga = [&](const auto& celle, auto testo, int livello) {
        for (std::size_t c = 0; c < celle.size(); ++c) {
            if (c > 0) s += '\t';
            // Two spaces per level, so level 3 starts with six. The level must not be negative,
            // because the cast would turn it into a huge count.
            if (c == 0) s.append(static_cast<std::size_t>(livello) * 2, ' ');
            s += CellaTesto(testo(celle[c]));
        }
        // ScriviFile opens the file in binary mode, so these line ends reach it unchanged.
        s += "\r\n";
    };
    riga(t.Titoli, [](const std::string& x) -> const std::string& { return x; }, 0);
    for (const TRigaEsporta& r : t.Righe)
        riga(r.Celle, [](const TCellaEsporta& x) -> const std::string& { return x.Testo; }, t.Albero ? r.Livello : 0);
    ScriviFile(file, s);
}

// Cells carry no column name and are matched to Colonna by position, so an empty cell is still
// written. Livello appears for trees alone, on their level 0 rows too.
void ScriviXml(const TTabellaEsporta& t, const fs::path& file, const std::string& nome) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tabella Nome=\"" + Escapa(nome, true) + "\">\n<Colonne>\n";
    for (const auto& s : t.Titoli) x += "<Colonna>" + Escapa(s) + "</Colonna>\n";
    x += "</Colonne>\n";
    for (const TRigaEsporta& riga : t.Righe) {
        x += t.Albero ? "<Riga Livello=\"" + std::to_string(riga.Livello) + "\">" : std::string("<Riga>");
        for (const TCellaEsporta& c : riga.Celle) x += "<Cella>" + Escapa(c.Testo) + "</Cella>";
        x += "</Riga>\n";
    }
    x += "</Tabella>\n";
    ScriviFile(file, x);
}

fs::path EsportaTabella(const TTabellaEsporta& t, TFormatoEsporta f, const fs::path& cartella, const std::string& nome,
                        bool comeTesto) {
    // A name is a file name, never a path: "Vendite 2025/2026" stays in the folder.
    std::string n = nome;
    std::replace(n.begin(), n.end(), '/', '-');
    if (n.empty() || n == "." || n == "..") throw EEsporta("Nome del file non valido: \"" + nome + "\"");
    // With the error code, a folder that cannot be examined counts as missing and raises EEsporta,
    // not a filesystem exception.
    std::error_code ec;
    if (cartella.empty() || !fs::is_directory(cartella, ec))
        throw EEsporta("La cartella \"" + cartella.string() + "\" non esiste");
    // The extension is appended and not replaced, so a dot in the name survives: "Listino 1.5"
    // becomes "Listino 1.5.xlsx".
    const fs::path file = cartella / (n + "." + EstensioneEsporta(f));
    switch (f) {
        case TFormatoEsporta::Xls: ScriviXls(t, file, comeTesto); break;
        case TFormatoEsporta::Html: ScriviHtml(t, file, n); break;
        case TFormatoEsporta::Txt: ScriviTxt(t, file); break;
        case TFormatoEsporta::Xml: ScriviXml(t, file, n); break;
    }
    return file;
}

}  // namespace zelvora
