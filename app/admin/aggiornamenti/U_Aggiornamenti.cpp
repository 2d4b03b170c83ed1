#include "app/admin/aggiornamenti/U_Aggiornamenti.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>
#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/core/U_GlobaliZel.h"
#include "platform/ini/IniFile.h"

namespace zelvora {

namespace fs = std::filesystem;

namespace {

bool Cifra(char c) { return c >= '0' && c <= '9'; }

std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

void Rimuovi(const std::string& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

// The address of a package: beside the index.
std::string UrlAccanto(const std::string& indice, const std::string& nome) {
    const auto barra = indice.rfind('/');
    return (barra == std::string::npos ? indice + "/" : indice.substr(0, barra + 1)) + nome;
}

struct CurlDel {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct Ricezione {
    std::FILE* file = nullptr;
    std::string* testo = nullptr;
    std::size_t limite = 0;
};

std::size_t Scrivi(char* p, std::size_t n, std::size_t m, void* u) {
    auto* r = static_cast<Ricezione*>(u);
    const std::size_t tot = n * m;
    if (r->file) return std::fwrite(p, 1, tot, r->file);
    if (r->testo->size() + tot > r->limite) return 0;
    r->testo->append(p, tot);
    return tot;
}

struct Avanzamento {
    const std::function<bool(const TProgressoTrasferimento&)>* cb = nullptr;
    std::chrono::steady_clock::time_point inizio = std::chrono::steady_clock::now();
};

int Progresso(void* u, curl_off_t totale, curl_off_t caricati, curl_off_t, curl_off_t) {
    auto* a = static_cast<Avanzamento*>(u);
    if (!a->cb || !*a->cb) return 0;
    TProgressoTrasferimento p;
    p.Caricati = caricati;
    p.Totale = totale > 0 ? totale : -1;
    p.Secondi = std::chrono::duration<double>(std::chrono::steady_clock::now() - a->inizio).count();
    return (*a->cb)(p) ? 0 : 1;
}

TEsitoTrasferimento Trasferisci(const std::string& url, const std::string& fileCA, Ricezione& r,
                                const std::function<bool(const TProgressoTrasferimento&)>& progresso) {
    TEsitoTrasferimento e;
    std::unique_ptr<CURL, CurlDel> h(curl_easy_init());
    if (!h) {
        e.Errore = "libcurl non disponibile";
        return e;
    }
    char errore[CURL_ERROR_SIZE] = {};
    Avanzamento av;
    av.cb = &progresso;
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    // Updates come only over verified TLS.
    curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    if (!fileCA.empty()) curl_easy_setopt(h.get(), CURLOPT_CAINFO, fileCA.c_str());
    curl_easy_setopt(h.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, Scrivi);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(h.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h.get(), CURLOPT_XFERINFOFUNCTION, Progresso);
    curl_easy_setopt(h.get(), CURLOPT_XFERINFODATA, &av);
    curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, errore);
    const CURLcode rc = curl_easy_perform(h.get());
    curl_off_t dim = -1;
    if (curl_easy_getinfo(h.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &dim) == CURLE_OK && dim >= 0)
        e.Dimensione = dim;
    e.Annullato = rc == CURLE_ABORTED_BY_CALLBACK;
    e.Riuscito = rc == CURLE_OK;
    if (!e.Riuscito) e.Errore = errore[0] ? errore : curl_easy_strerror(rc);
    return e;
}

struct BioDel {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct PKeyDel {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdDel {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct ArcDel {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct ArcWDel {
    void operator()(archive* a) const { archive_write_free(a); }
};

std::unique_ptr<archive, ArcDel> ApriPacchetto(const std::string& file) {
    std::unique_ptr<archive, ArcDel> a(archive_read_new());
    archive_read_support_filter_xz(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), file.c_str(), 64 * 1024) != ARCHIVE_OK)
        throw std::runtime_error("Impossibile aprire l'aggiornamento " + file + ": " +
                                 archive_error_string(a.get()));
    return a;
}

// A member path that stays inside the target folder.
bool MembroSicuro(const char* nome) {
    if (!nome || !*nome || nome[0] == '/') return false;
    for (const auto& parte : fs::path(nome))
        if (parte == "..") return false;
    return true;
}

}  // namespace

bool NomePacchettoValido(std::string_view nome) {
    if (nome.size() != 9 + EstensionePacchetto.size() || nome.substr(0, 3) != "ver" ||
        nome.substr(9) != EstensionePacchetto)
        return false;
    for (std::size_t i = 3; i < 9; ++i)
        if (!Cifra(nome[i])) return false;
    return true;
}

std::string VersioneDaNomePacchetto(std::string_view nome) {
    if (!NomePacchettoValido(nome)) throw std::invalid_argument("Nome di aggiornamento non valido: " + std::string(nome));
    return std::string(nome.substr(3, 1)) + "." + std::string(nome.substr(4, 2)) + "." + std::string(nome.substr(6, 3));
}

std::string PacchettoDaIndice(std::string_view testo) {
    std::size_t i = 0;
    while (i <= testo.size()) {
        const auto fine = testo.find('\n', i);
        const std::string riga = Trim(testo.substr(i, fine == std::string_view::npos ? std::string_view::npos : fine - i));
        if (!riga.empty()) return riga;
        if (fine == std::string_view::npos) break;
        i = fine + 1;
    }
    return {};
}

std::string FileChiavePubblica() { return FileInstallato("Res/aggiornamenti.pem"); }

bool VerificaFirmaPacchetto(const std::string& file, const std::string& firma, const std::string& chiavePem) {
    std::unique_ptr<BIO, BioDel> bio(BIO_new_file(chiavePem.c_str(), "r"));
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, PKeyDel> chiave(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!chiave) return false;
    std::ifstream fs_firma(firma, std::ios::binary);
    const std::string sig((std::istreambuf_iterator<char>(fs_firma)), std::istreambuf_iterator<char>());
    if (!fs_firma.good() && !fs_firma.eof()) return false;
    if (sig.empty()) return false;
    std::unique_ptr<EVP_MD_CTX, MdDel> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, chiave.get()) != 1) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::vector<char> buf(64 * 1024);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        if (in.gcount() > 0 && EVP_DigestVerifyUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(in.gcount())) != 1)
            return false;
    }
    if (!in.eof()) return false;
    return EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size()) == 1;
}

bool VerificaFirma(const std::string& pacchetto) {
    return VerificaFirmaPacchetto(pacchetto, pacchetto + std::string(EstensioneFirma), FileChiavePubblica());
}

void InstallaPacchetto(const std::string& pacchetto, const std::string& cartella) {
    // First pass: every member is checked before anything is written, so a refused
    // package leaves the program as it was.
    fs::create_directories(cartella);
    const fs::path base = fs::weakly_canonical(fs::absolute(cartella));
    if (::access(base.c_str(), W_OK) != 0)
        throw std::runtime_error("La cartella del programma " + base.string() +
                                 " non è scrivibile: installare l'aggiornamento come amministratore.");
    {
        auto a = ApriPacchetto(pacchetto);
        archive_entry* e = nullptr;
        int r;
        while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
            const char* nome = archive_entry_pathname(e);
            const auto tipo = archive_entry_filetype(e);
            if (!MembroSicuro(nome) || (tipo != AE_IFREG && tipo != AE_IFDIR) || archive_entry_hardlink(e))
                throw std::runtime_error(std::string("L'aggiornamento contiene un elemento non ammesso: ") +
                                         (nome ? nome : "(senza nome)"));
            const fs::path dest = base / nome;
            std::error_code ec;
            if (tipo == AE_IFREG && fs::exists(dest, ec) && ::access(dest.c_str(), W_OK) != 0)
                throw std::runtime_error("Il file " + dest.string() +
                                         " non è scrivibile: installare l'aggiornamento come amministratore.");
        }
        if (r != ARCHIVE_EOF)
            throw std::runtime_error("L'aggiornamento " + pacchetto + " è danneggiato: " + archive_error_string(a.get()));
    }
    // Members were checked relative; they are written under the folder's own full path.
    auto a = ApriPacchetto(pacchetto);
    std::unique_ptr<archive, ArcWDel> w(archive_write_disk_new());
    archive_write_disk_set_options(w.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    archive_entry* e = nullptr;
    int r;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        const std::string dest = (base / archive_entry_pathname(e)).string();
        archive_entry_set_pathname(e, dest.c_str());
        if (archive_write_header(w.get(), e) != ARCHIVE_OK)
            throw std::runtime_error("Impossibile scrivere " + dest + ": " + archive_error_string(w.get()));
        const void* buf;
        size_t n;
        la_int64_t off;
        int rd;
        while ((rd = archive_read_data_block(a.get(), &buf, &n, &off)) == ARCHIVE_OK)
            if (archive_write_data_block(w.get(), buf, n, off) != ARCHIVE_OK)
                throw std::runtime_error("Impossibile scrivere " + dest + ": " + archive_error_string(w.get()));
        if (rd != ARCHIVE_EOF)
            throw std::runtime_error("L'aggiornamento " + pacchetto + " è danneggiato: " + archive_error_string(a.get()));
        if (archive_write_finish_entry(w.get()) != ARCHIVE_OK)
            throw std::runtime_error("Impossibile scrivere " + dest + ": " + archive_error_string(w.get()));
    }
    if (r != ARCHIVE_EOF)
        throw std::runtime_error("L'aggiornamento " + pacchetto + " è danneggiato: " + archive_error_string(a.get()));
    if (archive_write_close(w.get()) != ARCHIVE_OK)
        throw std::runtime_error("Impossibile completare l'aggiornamento: " + std::string(archive_error_string(w.get())));
}

TEsitoTrasferimento ScaricaFile(const std::string& url, const std::string& file, const std::string& fileCA,
                                const std::function<bool(const TProgressoTrasferimento&)>& progresso) {
    Ricezione r;
    r.file = std::fopen(file.c_str(), "wb");
    if (!r.file) {
        TEsitoTrasferimento e;
        e.Errore = "Impossibile scrivere " + file;
        return e;
    }
    TEsitoTrasferimento e = Trasferisci(url, fileCA, r, progresso);
    if (std::fclose(r.file) != 0 && e.Riuscito) {
        e.Riuscito = false;
        e.Errore = "Impossibile scrivere " + file;
    }
    return e;
}

TEsitoTrasferimento ScaricaTesto(const std::string& url, const std::string& fileCA, std::string& testo,
                                 const std::function<bool(const TProgressoTrasferimento&)>& progresso) {
    Ricezione r;
    testo.clear();
    r.testo = &testo;
    r.limite = 64 * 1024;
    return Trasferisci(url, fileCA, r, progresso);
}

TOpzioniAggiornamenti LeggiOpzioniAggiornamenti(const TVarGlob& g) {
    TOpzioniAggiornamenti o;
    const zel::ini::TIniFile ini(g.File_Zelvora_ini());
    o.Indice = ini.ReadString("Aggiornamenti", "Indice", o.Indice);
    o.FileCA = ini.ReadString("Aggiornamenti", "FileCA", o.FileCA);
    o.CartellaDownload = ini.ReadString("Aggiornamenti", "Download", o.CartellaDownload);
    return o;
}

TAggiornamenti::TAggiornamenti(TVarGlob& g, TOpzioniAggiornamenti opzioni, TPorteAggiornamenti porte)
    : g_(g), opz_(std::move(opzioni)), porte_(std::move(porte)) {
    if (opz_.ChiavePubblica.empty()) opz_.ChiavePubblica = FileChiavePubblica();
}

void TAggiornamenti::Avvisa(const std::string& t) const {
    if (porte_.Avviso) porte_.Avviso(t);
}
void TAggiornamenti::Notizia(const std::string& t) const {
    if (porte_.Notizia) porte_.Notizia(t);
}

TAggiornamenti::TEsito TAggiornamenti::Cerca() {
    std::string indice;
    const TEsitoTrasferimento e = ScaricaTesto(opz_.Indice, opz_.FileCA, indice, [this](const TProgressoTrasferimento&) {
        if (porte_.Elabora) porte_.Elabora();
        return !annullato_.load();
    });
    if (e.Annullato || annullato_) return TEsito::Annullato;
    if (!e.Riuscito) {
        Notizia("Impossibile leggere l'elenco degli aggiornamenti (" + opz_.Indice + "): " + e.Errore);
        return TEsito::NonRiuscito;
    }
    std::string nome = PacchettoDaIndice(indice);
    // "ver" alone (or nothing) says there is no update; anything else must be a package name.
    if (nome.size() >= 4 && !NomePacchettoValido(nome)) {
        Notizia("L'elenco degli aggiornamenti non indica un file valido: " + nome);
        return TEsito::NonRiuscito;
    }
    return CaricaAggiornamento(nome, g_.AggDir());
}

TAggiornamenti::TEsito TAggiornamenti::Fallito(const std::string& messaggio, const std::string& nome,
                                               const std::vector<std::string>& file) {
    // Nothing of a failed download stays behind or is recorded.
    for (const auto& f : file) Rimuovi(f);
    Avvisa(messaggio);
    const bool inLinea = porte_.InLinea ? porte_.InLinea() : true;
    if (!annullato_ && inLinea && porte_.ApriUrl && !opz_.CartellaDownload.empty())
        porte_.ApriUrl(opz_.CartellaDownload + nome);
    return TEsito::NonRiuscito;
}

TAggiornamenti::TEsito TAggiornamenti::CaricaAggiornamento(const std::string& nome, const std::string& cartella) {
    fileAggiornamento_ = nome;
    dimFile_ = -1;
    if (nome.size() < 4) {
        Notizia(std::string(NessunAggiornamento));
        return TEsito::Nessuno;
    }
    if (!NomePacchettoValido(nome)) {
        Avvisa("Nome di aggiornamento non valido: " + nome);
        return TEsito::NonRiuscito;
    }
    Notizia("Trovato aggiornamento, download in corso...");
    const std::string file = cartella + nome;
    const std::string firma = file + std::string(EstensioneFirma);
    const std::string url = UrlAccanto(opz_.Indice, nome);
    const std::string manuale = "Un firewall impedisce il download! Procedo con il download manuale, poi chiudere "
                                "Zelvora ed eseguire il file " +
                                nome + " che si trova nella cartella Download";
    auto progresso = [this](const TProgressoTrasferimento& p) {
        if (porte_.Elabora) porte_.Elabora();
        if (porte_.Progresso) {
            char v[64] = {};
            if (p.Secondi > 0) std::snprintf(v, sizeof v, "Velocità %.2f KB/s", p.Caricati / 1024.0 / p.Secondi);
            const int pct = p.Totale > 0 ? static_cast<int>(p.Caricati * 100 / p.Totale) : 0;
            porte_.Progresso("Caricati " + std::to_string(p.Caricati / 1024) + " Kb", v, pct);
        }
        return !annullato_.load();
    };
    TEsitoTrasferimento e = ScaricaFile(url, file, opz_.FileCA, progresso);
    dimFile_ = e.Dimensione;
    if (e.Annullato || annullato_) {
        for (const auto& f : {file, firma}) Rimuovi(f);
        return TEsito::Annullato;
    }
    std::error_code ec;
    const auto scaricati = fs::file_size(file, ec);
    // A transfer the server cut short, or one without a size to check it by, is not an update.
    if (!e.Riuscito || dimFile_ < 0 || ec || static_cast<std::int64_t>(scaricati) != dimFile_)
        return Fallito(manuale, nome, {file, firma});
    const TEsitoTrasferimento s = ScaricaFile(url + std::string(EstensioneFirma), firma, opz_.FileCA, progresso);
    if (s.Annullato || annullato_) {
        for (const auto& f : {file, firma}) Rimuovi(f);
        return TEsito::Annullato;
    }
    if (!s.Riuscito) return Fallito(manuale, nome, {file, firma});
    if (!VerificaFirmaPacchetto(file, firma, opz_.ChiavePubblica))
        return Fallito("L'aggiornamento scaricato " + nome + " non ha una firma valida ed è stato eliminato.", nome,
                       {file, firma});
    g_.SetZelVersServer(VersioneDaNomePacchetto(nome));
    g_.SetAggSize(dimFile_);
    for (const auto& f : CercaFile(cartella))
        if (porte_.FileEliminato) porte_.FileEliminato(f);
    Avvisa("Al prossimo avvio di Zelvora verrà caricato l'aggiornamento.");
    return TEsito::Registrato;
}

std::vector<std::string> TAggiornamenti::CercaFile(const std::string& cartella) {
    std::vector<std::string> eliminati;
    std::error_code ec;
    const std::string tenuto = fileAggiornamento_, tenutaFirma = fileAggiornamento_ + std::string(EstensioneFirma);
    for (fs::recursive_directory_iterator it(cartella, ec), fine; !ec && it != fine; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        if (it->is_directory(ec)) {
            if (nome.starts_with(".")) it.disable_recursion_pending();
            continue;
        }
        if (!nome.starts_with("ver") || nome.size() <= 10) continue;
        const bool pacchetto = nome.ends_with(EstensionePacchetto) ||
                               nome.ends_with(std::string(EstensionePacchetto) + std::string(EstensioneFirma)) ||
                               nome.ends_with(".exe");
        if (!pacchetto) continue;
        if (porte_.Elabora) porte_.Elabora();
        if (nome == tenuto || nome == tenutaFirma) continue;
        eliminati.push_back(it->path().string());
    }
    for (const auto& f : eliminati) Rimuovi(f);
    return eliminati;
}

std::string TAggiornamenti::Norm(const std::string& testo, int larghezza) {
    if (larghezza <= 0) return {};
    std::string t = testo + std::string(61, ' ');
    t.resize(std::min<std::size_t>(t.size(), static_cast<std::size_t>(larghezza)));
    return t;
}

}  // namespace zelvora
