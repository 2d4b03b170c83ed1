#include "app/records/U_FoglioDati.h"

#include <archive.h>
#include <archive_entry.h>
#include <freexl.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/xml/OutsideXml.h"

namespace zelvora {

namespace {

// A spreadsheet of an office user is small; anything far bigger is refused.
constexpr std::size_t kMaxVoce = 256u << 20;

std::string Minuscolo(std::string s) { return zel::LowerCase(s); }

std::string Numero(double v) {
    if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    char b[64];
    std::snprintf(b, sizeof b, "%.10g", v);
    return b;
}

// "2026-03-01" (or with a time) as the program writes dates.
std::string DataIso(const std::string& s) {
    int y = 0, m = 0, d = 0;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3 && zel::IsValidDate(y, m, d))
        return zel::DateToStr(zel::EncodeDate(y, m, d));
    return s;
}

// The entries of a zip archive by name (only those asked for).
std::map<std::string, std::string> VociZip(const std::filesystem::path& file, const std::vector<std::string>& nomi) {
    std::map<std::string, std::string> voci;
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), file.c_str(), 1 << 16) != ARCHIVE_OK)
        throw EFoglio("File " + file.filename().string() + " non leggibile: " + archive_error_string(a.get()));
    archive_entry* e = nullptr;
    while (archive_read_next_header(a.get(), &e) == ARCHIVE_OK) {
        const std::string nome = archive_entry_pathname(e);
        bool voluta = false;
        for (const std::string& n : nomi) voluta = voluta || n == nome;
        if (!voluta) continue;
        std::string dati;
        char buf[1 << 16];
        la_ssize_t n = 0;
        while ((n = archive_read_data(a.get(), buf, sizeof buf)) > 0) {
            dati.append(buf, static_cast<std::size_t>(n));
            if (dati.size() > kMaxVoce) throw EFoglio("File " + file.filename().string() + " troppo grande");
        }
        if (n < 0) throw EFoglio("File " + file.filename().string() + " danneggiato: " + archive_error_string(a.get()));
        voci[nome] = std::move(dati);
    }
    return voci;
}

std::string Testo(xmlNode* n) {
    std::unique_ptr<xmlChar, decltype(xmlFree)> t(xmlNodeGetContent(n), xmlFree);
    return t ? reinterpret_cast<const char*>(t.get()) : "";
}
bool Nome(xmlNode* n, const char* nome) {
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>(nome)) == 0;
}
std::string Attributo(xmlNode* n, const char* nome, const char* ns = nullptr) {
    xmlChar* v = ns ? xmlGetNsProp(n, reinterpret_cast<const xmlChar*>(nome), reinterpret_cast<const xmlChar*>(ns))
                    : xmlGetProp(n, reinterpret_cast<const xmlChar*>(nome));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}
template <class F>
void Figli(xmlNode* n, const char* nome, F f) {
    for (xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (Nome(c, nome)) f(c);
}
xmlNode* Primo(xmlNode* n, const char* nome) {
    for (xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (Nome(c, nome)) return c;
    return nullptr;
}

// "B12" -> column 1.
int ColonnaCella(const std::string& ref) {
    int c = 0;
    for (char ch : ref) {
        if (ch < 'A' || ch > 'Z') break;
        c = c * 26 + (ch - 'A' + 1);
    }
    return c - 1;
}

TFoglio LeggiXlsx(const std::filesystem::path& file) {
    auto voci = VociZip(file, {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"});
    if (!voci.contains("xl/worksheets/sheet1.xml"))
        throw EFoglio("File " + file.filename().string() + " senza il primo foglio");
    std::vector<std::string> condivise;
    if (voci.contains("xl/sharedStrings.xml")) {
        auto doc = zel::xml::ParseOutsideXml(voci["xl/sharedStrings.xml"], "sharedStrings.xml");
        Figli(xmlDocGetRootElement(doc.get()), "si", [&](xmlNode* si) { condivise.push_back(Testo(si)); });
    }
    auto doc = zel::xml::ParseOutsideXml(voci["xl/worksheets/sheet1.xml"], "sheet1.xml");
    TFoglio f;
    Figli(Primo(xmlDocGetRootElement(doc.get()), "sheetData"), "row", [&](xmlNode* row) {
        std::vector<std::string> riga;
        Figli(row, "c", [&](xmlNode* c) {
            const int col = ColonnaCella(Attributo(c, "r"));
            const std::string t = Attributo(c, "t");
            std::string v;
            if (t == "inlineStr") {
                v = Testo(Primo(c, "is"));
            } else if (xmlNode* vn = Primo(c, "v")) {
                v = Testo(vn);
                if (t == "s") {
                    const std::size_t i = static_cast<std::size_t>(zel::StrToIntDef(v, -1));
                    v = i < condivise.size() ? condivise[i] : "";
                } else if (t.empty() || t == "n") {
                    double d = 0;
                    if (zel::TryStrToFloat(v, d, '.')) v = Numero(d);
                }
            }
            if (col < 0) return;
            if (static_cast<int>(riga.size()) <= col) riga.resize(static_cast<std::size_t>(col) + 1);
            riga[static_cast<std::size_t>(col)] = v;
        });
        f.push_back(std::move(riga));
    });
    return f;
}

TFoglio LeggiOds(const std::filesystem::path& file) {
    auto voci = VociZip(file, {"content.xml"});
    if (!voci.contains("content.xml")) throw EFoglio("File " + file.filename().string() + " senza contenuto");
    auto doc = zel::xml::ParseOutsideXml(voci["content.xml"], "content.xml");
    constexpr const char* kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
    constexpr const char* kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
    xmlNode* tabella = nullptr;
    std::function<void(xmlNode*)> cerca = [&](xmlNode* n) {
        for (xmlNode* c = n; c && !tabella; c = c->next) {
            if (Nome(c, "table")) tabella = c;
            else cerca(c->children);
        }
    };
    cerca(xmlDocGetRootElement(doc.get()));
    TFoglio f;
    if (!tabella) return f;
    Figli(tabella, "table-row", [&](xmlNode* row) {
        std::vector<std::string> riga;
        const int ripetizioni = std::max(1, zel::StrToIntDef(Attributo(row, "number-rows-repeated", kTable), 1));
        Figli(row, "table-cell", [&](xmlNode* c) {
            const int n = std::min(1000, std::max(1, zel::StrToIntDef(Attributo(c, "number-columns-repeated", kTable), 1)));
            std::string v;
            const std::string tipo = Attributo(c, "value-type", kOffice);
            if (tipo == "float" || tipo == "currency" || tipo == "percentage") {
                double d = 0;
                v = zel::TryStrToFloat(Attributo(c, "value", kOffice), d, '.') ? Numero(d) : Testo(c);
            } else if (tipo == "date") {
                v = DataIso(Attributo(c, "date-value", kOffice));
            } else {
                std::string testo;
                Figli(c, "p", [&](xmlNode* p) { testo += (testo.empty() ? "" : "\n") + Testo(p); });
                v = testo;
            }
            for (int i = 0; i < n; ++i) riga.push_back(v);
        });
        while (!riga.empty() && riga.back().empty()) riga.pop_back();
        if (riga.empty()) return;  // trailing blank rows repeat to the sheet's end
        for (int i = 0; i < std::min(ripetizioni, 1000); ++i) f.push_back(riga);
    });
    return f;
}

struct XlsChiudi {
    void operator()(const void* h) const noexcept { freexl_close(h); }
};

TFoglio LeggiXls(const std::filesystem::path& file) {
    const void* h = nullptr;
    if (freexl_open(file.c_str(), &h) != FREEXL_OK) {
        if (h) freexl_close(h);
        throw EFoglio("File " + file.filename().string() + " non leggibile come foglio .xls");
    }
    std::unique_ptr<const void, XlsChiudi> handle(h);
    unsigned int righe = 0;
    unsigned short colonne = 0;
    if (freexl_select_active_worksheet(h, 0) != FREEXL_OK || freexl_worksheet_dimensions(h, &righe, &colonne) != FREEXL_OK)
        throw EFoglio("File " + file.filename().string() + ": primo foglio non leggibile");
    TFoglio f;
    for (unsigned int r = 0; r < righe; ++r) {
        std::vector<std::string> riga;
        for (unsigned short c = 0; c < colonne; ++c) {
            FreeXL_CellValue v;
            std::string s;
            if (freexl_get_cell_value(h, r, c, &v) == FREEXL_OK) {
                switch (v.type) {
                    case FREEXL_CELL_INT: s = std::to_string(v.value.int_value); break;
                    case FREEXL_CELL_DOUBLE: s = Numero(v.value.double_value); break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT: s = v.value.text_value ? v.value.text_value : ""; break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME: s = DataIso(v.value.text_value ? v.value.text_value : ""); break;
                    default: break;
                }
            }
            riga.push_back(s);
        }
        f.push_back(std::move(riga));
    }
    return f;
}

}  // namespace

TFoglio LeggiTestoDelimitato(const std::string& testo) {
    std::string t = testo;
    if (t.starts_with("\xEF\xBB\xBF")) t.erase(0, 3);
    const std::size_t fine = t.find('\n');
    const std::string prima = t.substr(0, fine);
    const char sep = prima.find(';') != std::string::npos || prima.find(',') == std::string::npos ? ';' : ',';
    TFoglio f;
    std::vector<std::string> riga;
    std::string campo;
    bool virgolette = false, qualcosa = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (virgolette) {
            if (c == '"' && i + 1 < t.size() && t[i + 1] == '"') {
                campo += '"';
                ++i;
            } else if (c == '"') {
                virgolette = false;
            } else {
                campo += c;
            }
        } else if (c == '"') {
            virgolette = true;
            qualcosa = true;
        } else if (c == sep) {
            riga.push_back(campo);
            campo.clear();
            qualcosa = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
            if (qualcosa || !campo.empty()) {
                riga.push_back(campo);
                f.push_back(riga);
            }
            riga.clear();
            campo.clear();
            qualcosa = false;
        } else {
            campo += c;
            qualcosa = true;
        }
    }
    if (virgolette) throw EFoglio("Testo delimitato: virgolette non chiuse nella riga " + std::to_string(f.size() + 1));
    if (qualcosa || !campo.empty()) {
        riga.push_back(campo);
        f.push_back(riga);
    }
    return f;
}

TFoglio LeggiFoglio(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw EFoglio("File " + file.string() + " non trovato");
    const std::string ext = Minuscolo(file.extension().string());
    try {
        if (ext == ".xlsx") return LeggiXlsx(file);
        if (ext == ".ods") return LeggiOds(file);
        if (ext == ".xls") return LeggiXls(file);
        if (ext == ".csv" || ext == ".txt") {
            if (std::filesystem::file_size(file) > kMaxVoce) throw EFoglio("File " + file.filename().string() + " troppo grande");
            std::ifstream in(file, std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            return LeggiTestoDelimitato(s.str());
        }
    } catch (const zel::xml::XmlError& e) {
        throw EFoglio("File " + file.filename().string() + " non valido: " + e.what());
    }
    throw EFoglio("Formato di " + file.filename().string() + " non gestito: usare .csv, .txt, .xls, .xlsx o .ods");
}

}  // namespace zelvora
