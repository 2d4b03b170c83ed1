#include "app/core/U_FunzioniFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <libxml/tree.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/os/FileOps.h"
#include "platform/os/OsError.h"
#include "platform/xml/OutsideXml.h"

namespace fs = std::filesystem;

namespace zelvora {

namespace {

std::string ConBarra(std::string_view cartella) {
    std::string c(cartella);
    if (!c.empty() && c.back() != '/')
        c += '/';
    return c;
}

bool Corrisponde(std::string_view maschera, const std::string& nome) {
    return ::fnmatch(std::string(maschera).c_str(), nome.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

std::size_t Caratteri(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

bool Esiste(const std::string& percorso) {
    std::error_code ec;
    return fs::exists(percorso, ec);
}

std::string ImmagineConEstensione(const std::string& base) {
    for (const char* ext : {".gif", ".jpg", ".png"})
        if (Esiste(base + ext))
            return base + ext;
    return base + "_NoFoto.jpg";
}

// Codes and category names come from the records: the picture stays inside the
// picture folder whatever they hold ("../x"); a name that would leave it has no
// picture of its own, only the folder's placeholder.
std::string Immagine(std::string_view bmpDir, const std::string& nome) {
    std::string base;
    try {
        base = zel::os::SafeJoin(std::string(bmpDir), nome).string();
    } catch (const zel::os::OsError&) {
        return ConBarra(bmpDir) + "_NoFoto.jpg";
    }
    return ImmagineConEstensione(base);
}

bool Copia(const std::string& sorgente, const std::string& destinazione, std::string* errore) {
    std::error_code ec;
    if (!fs::is_directory(sorgente, ec)) {
        if (errore)
            *errore = "Cartella inesistente: " + sorgente;
        return false;
    }
    fs::create_directories(destinazione, ec);
    if (!ec)
        fs::copy(sorgente, destinazione,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks,
                 ec);
    if (ec && errore)
        *errore = ec.message();
    return !ec;
}

// ---- XML ----

xmlDocPtr Doc(const TXmlFattura& x) { return static_cast<xmlDocPtr>(x.Documento()); }

bool HaNome(const xmlNode* n, const std::string& nome) {
    return n && n->type == XML_ELEMENT_NODE && nome == reinterpret_cast<const char*>(n->name);
}

const xmlNode* PrimoFiglioElemento(const xmlNode* n) {
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

const xmlNode* FratelloElemento(const xmlNode* n) {
    for (const xmlNode* c = n ? n->next : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

const xmlNode* PrimoFiglio(const xmlNode* padre, const std::string& nome) {
    for (const xmlNode* c = PrimoFiglioElemento(padre); c; c = FratelloElemento(c))
        if (HaNome(c, nome))
            return c;
    return nullptr;
}

// The repetition `indice` places after the first child named `nome`; only a
// repetition of the same name counts.
const xmlNode* Ripetizione(const xmlNode* padre, const std::string& nome, int indice) {
    const xmlNode* n = PrimoFiglio(padre, nome);
    for (int i = 0; n && i < indice; ++i)
        n = FratelloElemento(n);
    return (n && indice >= 0 && HaNome(n, nome)) ? n : nullptr;
}

int Adiacenti(const xmlNode* padre, const std::string& nome) {
    int n = 0;
    for (const xmlNode* c = PrimoFiglio(padre, nome); c && HaNome(c, nome); c = FratelloElemento(c))
        ++n;
    return n;
}

std::string Testo(const xmlNode* n) {
    if (!n)
        return {};
    xmlChar* t = xmlNodeGetContent(n);
    std::string s = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return s;
}

std::vector<std::string> Nomi(std::string_view percorso) {
    if (percorso.starts_with("//"))
        percorso.remove_prefix(2);
    percorso = percorso.substr(0, 150);
    std::vector<std::string> nomi;
    std::size_t inizio = 0;
    while (nomi.size() < 6 && inizio <= percorso.size()) {
        const std::size_t fine = percorso.find('/', inizio);
        const std::string_view parte =
            percorso.substr(inizio, fine == std::string_view::npos ? std::string_view::npos : fine - inizio);
        if (!parte.empty())
            nomi.emplace_back(parte);
        if (fine == std::string_view::npos)
            break;
        inizio = fine + 1;
    }
    return nomi;
}

// The children of the root named as the second name; a body only at position
// corpo + 1 among the root's children (the header being at 0).
template <class F>
void PerOgniScelto(const TXmlFattura& xml, const std::vector<std::string>& nomi, int corpo, F&& f) {
    if (nomi.size() < 2)
        return;
    const xmlNode* radice = xmlDocGetRootElement(Doc(xml));
    if (!HaNome(radice, nomi[0]))
        return;
    int posizione = 0;
    for (const xmlNode* c = PrimoFiglioElemento(radice); c; c = FratelloElemento(c), ++posizione) {
        if (!HaNome(c, nomi[1]))
            continue;
        if (nomi[1] == "FatturaElettronicaBody" && posizione != corpo + 1)
            continue;
        f(c);
    }
}

}  // namespace

// ---- Files and folders --------------------------------------------------------------

void ElencoFile(const std::string& cartella, std::vector<std::string>& lista, std::string_view maschera,
                bool aggiungi) {
    if (!aggiungi)
        lista.clear();
    std::error_code ec;
    for (fs::directory_iterator it(cartella, ec), fine; !ec && it != fine; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        std::error_code ec2;
        if (it->is_directory(ec2) || !Corrisponde(maschera, nome))
            continue;
        lista.push_back(nome);
    }
}

std::string FileImmagineCodice(std::string_view bmpDir, char tipo, std::string_view codice) {
    std::string c(codice);
    if (c.size() < 6)
        c.insert(0, 6 - c.size(), '0');
    return zel::StringReplace(Immagine(bmpDir, std::string("A") + tipo + c), "'", "", zel::rfReplaceAll);
}

std::string FileImmagineNome(std::string_view bmpDir, std::string_view nome) {
    return Immagine(bmpDir, "CAT" + std::string(nome));
}

void CancellaCartella(const std::string& cartella) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(cartella, ec)))
        return;
    fs::remove_all(cartella, ec);
    if (ec)
        throw zel::SysUtils::EInOutError("Impossibile cancellare la cartella " + cartella + ": " + ec.message());
}

bool CopiaCartella(const std::string& sorgente, const std::string& destinazione, std::string* errore) {
    return Copia(sorgente, destinazione, errore);
}

void SpostaFileCartella(const fs::path& da, const fs::path& a) {
    fs::create_directories(a);
    for (const auto& e : fs::directory_iterator(da)) {
        const fs::path dest = a / e.path().filename();
        std::error_code ec;
        fs::rename(e.path(), dest, ec);
        if (ec) {  // another file system, or a folder of that name: copy over and remove
            fs::copy(e.path(), dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            fs::remove_all(e.path());
        }
    }
    fs::remove_all(da);
}

bool CopiaCartellaSenzaConferma(const std::string& sorgente, const std::string& destinazione, std::string* errore) {
    return Copia(sorgente, destinazione, errore);
}

bool DllPresente(const std::string& libreria) {
    void* h = ::dlopen(libreria.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!h)
        return false;
    ::dlclose(h);
    return true;
}

bool CartellaScrivibile(const std::string& cartella) {
    const std::string file = ConBarra(cartella) + "chk.tmp";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(file.c_str());
    return true;
}

std::string CartellaTemporanea() {
    std::error_code ec;
    const fs::path p = fs::temp_directory_path(ec);
    return ConBarra(ec ? std::string("/tmp") : p.string());
}

int CercaFileEstranei(const std::string& cartella, std::string_view maschera, std::string_view azienda,
                      const CAvviso& avviso) {
    int avvisi = 0;
    std::vector<std::string> sottocartelle;
    std::error_code ec;
    for (fs::directory_iterator it(cartella, ec), fine; !ec && it != fine; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        if (Corrisponde(maschera, nome) && Caratteri(nome) > 10) {
            Avvisa(avviso, "Controllare con antivirus, nella cartella " + std::string(azienda) +
                               " sono presenti dei file estranei.");
            ++avvisi;
        }
        std::error_code ec2;
        // Links to folders are not entered: a loop of links must not trap the scan.
        if (it->is_directory(ec2) && !it->is_symlink(ec2) && !nome.starts_with("."))
            sottocartelle.push_back(it->path().string());
    }
    for (const auto& s : sottocartelle)
        avvisi += CercaFileEstranei(s, maschera, azienda, avviso);
    return avvisi;
}

int ControllaFileEstranei(std::string_view dataRoot, std::string_view azienda, const CAvviso& avviso) {
    const std::string cartella = ConBarra(dataRoot) + std::string(azienda);
    int avvisi = 0;
    for (const char* maschera : {"Help*.txt", "*.exe", "*.scr", "*.vbs"})
        avvisi += CercaFileEstranei(cartella, maschera, azienda, avviso);
    return avvisi;
}

// ---- Electronic-invoice XML ---------------------------------------------------------

TXmlFattura TXmlFattura::Carica(std::string_view xml) {
    try {
        return TXmlFattura(zel::xml::ParseOutsideXml(xml, "fattura.xml").release());
    } catch (const zel::xml::XmlError& e) {
        throw zel::SysUtils::EArgumentException(std::string("Il documento XML della fattura non è valido: ") + e.what());
    }
}

TXmlFattura TXmlFattura::CaricaFile(const std::string& percorso) {
    std::ifstream in(percorso, std::ios::binary);
    if (!in)
        throw zel::SysUtils::EInOutError("Impossibile leggere il file " + percorso);
    std::ostringstream ss;
    ss << in.rdbuf();
    return Carica(ss.str());
}

TXmlFattura::~TXmlFattura() {
    if (doc_)
        xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
}

TXmlFattura::TXmlFattura(TXmlFattura&& o) noexcept : doc_(o.doc_) { o.doc_ = nullptr; }

TXmlFattura& TXmlFattura::operator=(TXmlFattura&& o) noexcept {
    if (this != &o) {
        if (doc_)
            xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
        doc_ = o.doc_;
        o.doc_ = nullptr;
    }
    return *this;
}

std::string LeggiValoreXmlFattura(const TXmlFattura& xml, std::string_view percorso, int corpo, int i4, int i5) {
    const std::vector<std::string> nomi = Nomi(percorso);
    std::string risultato;
    PerOgniScelto(xml, nomi, corpo, [&](const xmlNode* scelto) {
        if (nomi.size() == 2) {
            risultato = Testo(scelto);
            return;
        }
        const xmlNode* e3 = PrimoFiglio(scelto, nomi[2]);
        if (nomi.size() == 3) {
            risultato = Testo(e3);
            return;
        }
        const xmlNode* e4 = e3 ? Ripetizione(e3, nomi[3], i4) : nullptr;
        if (nomi.size() == 4) {
            risultato = Testo(e4);
            return;
        }
        const xmlNode* e5 = e4 ? Ripetizione(e4, nomi[4], i5) : nullptr;
        if (nomi.size() == 5) {
            risultato = Testo(e5);
            return;
        }
        risultato = Testo(e5 ? PrimoFiglio(e5, nomi[5]) : nullptr);
    });
    return risultato;
}

int ContaNodiXmlFattura(const TXmlFattura& xml, std::string_view percorso, int corpo, int i4, int i5) {
    const std::vector<std::string> nomi = Nomi(percorso);
    int conta = 0;
    PerOgniScelto(xml, nomi, corpo, [&](const xmlNode* scelto) {
        if (nomi.size() == 2) {
            ++conta;
            return;
        }
        if (nomi.size() == 3) {
            conta = Adiacenti(scelto, nomi[2]);
            return;
        }
        const xmlNode* e3 = PrimoFiglio(scelto, nomi[2]);
        if (nomi.size() == 4) {
            conta = (e3 && Ripetizione(e3, nomi[3], i4)) ? Adiacenti(e3, nomi[3]) : 0;
            return;
        }
        const xmlNode* e4 = e3 ? Ripetizione(e3, nomi[3], i4) : nullptr;
        if (nomi.size() == 5) {
            conta = Adiacenti(e4, nomi[4]);
            return;
        }
        const xmlNode* e5 = e4 ? Ripetizione(e4, nomi[4], i5) : nullptr;
        conta = Adiacenti(e5, nomi[5]);
    });
    return conta;
}

}  // namespace zelvora
