/*
 * Checks for a program update and fetches it over HTTPS. Cerca reads the index into memory, takes
 * its first non-blank line as the package name and passes it to CaricaAggiornamento, which
 * downloads package and signature, compares the size, verifies the signature and only then records
 * version and size in TVarGlob. Both kinds of download go through Trasferisci, where a Ricezione
 * tells the write callback whether bytes go to a file or a string. The annullato_ flag, polled at
 * progress steps and again after each transfer, cancels the run. Everything shown to the user
 * leaves through the optional callbacks in porte_.
 */
#include "app/admin/aggiornamenti/U_Aggiornamenti.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/core/U_GlobaliZel.h"
#include "platform/core/Format.h"
#include "platform/ini/IniFile.h"

namespace zelvora {

namespace fs = std::filesystem;

namespace {


// The early return covers empty and all-blank input, where there is no first character to cut
// from. For "  ver \r" b is 2 and e is 4, so three characters from position 2 are kept.
std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// The error_code overload does not throw and a missing file is no error, so callers may pass paths
// that were never created.
void Rimuovi(const std::string& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

// The address of a package: beside the index.
std::string UrlAccanto(const std::string& indice, const std::string& nome) {
    // Replaces what follows the last slash: "a/b/indice.txt" with "ver201123.tar.xz" gives
    // "a/b/ver201123.tar.xz". An address without a slash gets one appended before the name.
    const auto barra = indice.rfind('/');
    return (barra == std::string::npos ? indice + "/" : indice.substr(0, barra + 1)) + nome;
}

struct CurlDel {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Where Scrivi puts the received bytes. The caller sets either file or testo and keeps ownership
// of it; limite, in bytes, counts only for testo.
struct Ricezione {
    std::FILE* file = nullptr;
    std::string* testo = nullptr;
    std::size_t limite = 0;
};

// libcurl write callback: any return value other than the block's size makes the transfer fail. A
// short fwrite therefore ends the download when the disk is full.
std::size_t Scrivi(char* p, std::size_t n, std::size_t m, void* u) {
    auto* r = static_cast<Ricezione*>(u);
    const std::size_t tot = n * m;
    if (r->file) return std::fwrite(p, 1, tot, r->file);
    // Checked before appending, so the text never grows past limite; returning 0 for a non-empty
    // block stops the transfer with a write error.
    if (r->testo->size() + tot > r->limite) return 0;
    r->testo->append(p, tot);
    return tot;
}

// State for Progresso. cb points at the caller's function, which must outlive the transfer; inizio
// is taken when the object is built, just before the request is set up.
struct Avanzamento {
    const std::function<bool(const TProgressoTrasferimento&)>* cb = nullptr;
    std::chrono::steady_clock::time_point inizio = std::chrono::steady_clock::now();
};

// libcurl progress callback: zero continues, non-zero aborts with CURLE_ABORTED_BY_CALLBACK, which
// Trasferisci reports as Annullato. An empty function means nobody is watching, so the transfer
// simply continues.
int Progresso(void* u, curl_off_t totale, curl_off_t caricati, curl_off_t, curl_off_t) {
    auto* a = static_cast<Avanzamento*>(u);
    if (!a->cb || !*a->cb) return 0;
    TProgressoTrasferimento p;
    p.Caricati = caricati;
    // libcurl passes 0 while the size is unknown; -1 keeps that apart from a real size.
    p.Totale = totale > 0 ? totale : -1;
    p.Secondi = std::chrono::duration<double>(std::chrono::steady_clock::now() - a->inizio).count();
    return (*a->cb)(p) ? 0 : 1;
}

// Runs one blocking GET on the calling thread and translates libcurl's result. A cancelled
// transfer also has Riuscito false and an error text, so callers must test Annullato first.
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
    // Redirects are followed, so they need the same restriction as the first address; otherwise
    // one could lead to another protocol.
    curl_easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name, in addition to the chain check
    // above.
    curl_easy_setopt(h.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    if (!fileCA.empty()) curl_easy_setopt(h.get(), CURLOPT_CAINFO, fileCA.c_str());
    // Turns HTTP statuses of 400 and above into failures, so a server's error page is not taken
    // for an index or a package.
    curl_easy_setopt(h.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, 20L);
    // Together with the next line this ends a transfer that stays below 1 byte per second for 60
    // seconds. There is no limit on total time, so a slow but moving download may finish.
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
    // libcurl reports -1 when the server gave no length; Dimensione then keeps its own -1, which
    // CaricaAggiornamento refuses.
    if (curl_easy_getinfo(h.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &dim) == CURLE_OK && dim >= 0)
        e.Dimensione = dim;
    e.Annullato = rc == CURLE_ABORTED_BY_CALLBACK;
    e.Riuscito = rc == CURLE_OK;
    // The buffer holds the more detailed text but may stay empty, in which case the generic text
    // for the code is used.
    if (!e.Riuscito) e.Errore = errore[0] ? errore : curl_easy_strerror(rc);
    return e;
}

}  // namespace

std::string VersioneDaNomePacchetto(std::string_view nome) {
    // The check guarantees the length and the six digits, so the fixed offsets below exist:
    // "ver201123.tar.xz" yields "2", "01" and "123".
    if (!NomePacchettoValido(nome)) throw std::invalid_argument("Nome di aggiornamento non valido: " + std::string(nome));
    return std::string(nome.substr(3, 1)) + "." + std::string(nome.substr(4, 2)) + "." + std::string(nome.substr(6, 3));
}

std::string PacchettoDaIndice(std::string_view testo) {
    std::size_t i = 0;
    // The <= gives empty text one pass, which finds no newline and breaks out. After a final
    // newline i equals the size and the last, empty piece is handled the same way.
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

bool VerificaFirma(const std::string& pacchetto) {
    return VerificaFirmaPacchetto(pacchetto, pacchetto + std::string(EstensioneFirma), FileChiavePubblica());
}

std::string TestoVelocita(const TProgressoTrasferimento& p) {
    // Guards the division below. 12800 bytes in 1 second give 12800 / 1024 / 1 = 12.5.
    if (p.Secondi <= 0) return {};
    return zel::Format("Velocità %.2f KB/s", {static_cast<double>(p.Caricati) / 1024.0 / p.Secondi});
}

// Leaves a partial file in place when the transfer fails or is cancelled; CaricaAggiornamento does
// the removal.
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
    // Buffered data may reach the disk only at fclose, so its failure turns a success into an
    // error. An earlier transfer error keeps its own message.
    if (std::fclose(r.file) != 0 && e.Riuscito) {
        e.Riuscito = false;
        e.Errore = "Impossibile scrivere " + file;
    }
    return e;
}

// Text beyond the limit counts as a failed transfer, not as a shortened success. After a failure
// testo may still hold the part received, so the result must be checked before using it.
TEsitoTrasferimento ScaricaTesto(const std::string& url, const std::string& fileCA, std::string& testo,
                                 const std::function<bool(const TProgressoTrasferimento&)>& progresso) {
    Ricezione r;
    testo.clear();
    r.testo = &testo;
    r.limite = 64 * 1024;
    return Trasferisci(url, fileCA, r, progresso);
}

// Each field's built-in value is passed as the default for its key. ChiavePubblica is not read
// from the ini file and stays empty, which makes the constructor choose the shipped key.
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

// Callbacks are optional, and calling an empty std::function would throw, hence the test here and
// in Notizia.
void TAggiornamenti::Avvisa(const std::string& t) const {
    if (porte_.Avviso) porte_.Avviso(t);
}
void TAggiornamenti::Notizia(const std::string& t) const {
    if (porte_.Notizia) porte_.Notizia(t);
}

TAggiornamenti::TEsito TAggiornamenti::Cerca() {
    std::string indice;
    const TEsitoTrasferimento e = ScaricaTesto(opz_.Indice, opz_.FileCA, indice, [this](const TProgressoTrasferimento&) {
        // Elabora may run the code that calls Annulla, so the flag is read after it and a cancel
        // takes effect in the same step.
        if (porte_.Elabora) porte_.Elabora();
        return !annullato_.load();
    });
    // The flag is tested as well because a cancel can arrive too late for libcurl to abort on it.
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

// Shared ending of a failed download: delete the files, tell the user, then offer the manual
// download page. The page is opened only if the run was not cancelled, even while the message was
// showing, and a missing InLinea callback counts as being on line.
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
    // Set before anything else because CercaFile uses this name to know which package to keep.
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
            // Multiplying first keeps the fraction: 12800 of 102400 bytes gives 12, where dividing
            // first would give 0. An unknown total shows as 0.
            const int pct = p.Totale > 0 ? static_cast<int>(p.Caricati * 100 / p.Totale) : 0;
            porte_.Progresso("Caricati " + std::to_string(p.Caricati / 1024) + " Kb", TestoVelocita(p), pct);
        }
        return !annullato_.load();
    };
    TEsitoTrasferimento e = ScaricaFile(url, file, opz_.FileCA, progresso);
    dimFile_ = e.Dimensione;
    if (e.Annullato || annullato_) {
        // The signature has not been requested yet at this point, but an older one of the same
        // name may be there.
        for (const auto& f : {file, firma}) Rimuovi(f);
        return TEsito::Annullato;
    }
    std::error_code ec;
    // Measured after ScaricaFile has closed the file, so buffered bytes are included. A file that
    // cannot be measured sets ec and is refused below.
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
    // Has to pass before the two settings below are written, because those announce the package as
    // available.
    if (!VerificaFirmaPacchetto(file, firma, opz_.ChiavePubblica))
        return Fallito("L'aggiornamento scaricato " + nome + " non ha una firma valida ed è stato eliminato.", nome,
                       {file, firma});
    g_.SetZelVersServer(VersioneDaNomePacchetto(nome));
    g_.SetAggSize(dimFile_);
    // Old packages are removed only after the new one is verified and recorded, so a failed
    // attempt does not delete them.
    for (const auto& f : CercaFile(cartella))
        if (porte_.FileEliminato) porte_.FileEliminato(f);
    Avvisa("Al prossimo avvio di Zelvora verrà caricato l'aggiornamento.");
    return TEsito::Registrato;
}

// Collects the paths first and deletes after the walk, so the directory iterator never moves
// through folders that are changing under it. A folder that cannot be opened sets ec and yields an
// empty list.
std::vector<std::string> TAggiornamenti::CercaFile(const std::string& cartella) {
    std::vector<std::string> eliminati;
    std::error_code ec;
    const std::string tenuto = fileAggiornamento_, tenutaFirma = fileAggiornamento_ + std::string(EstensioneFirma);
    for (fs::recursive_directory_iterator it(cartella, ec), fine; !ec && it != fine; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        if (it->is_directory(ec)) {
            // Hidden folders are not entered; the call affects only the next increment.
            if (nome.starts_with(".")) it.disable_recursion_pending();
            continue;
        }
        // "versione.txt" has 12 characters and passes this line, and is spared only by the
        // extension test below.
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
    // "abc" with width 5 becomes 64 characters and is cut to "abc  ". A width above the padded
    // length leaves the text at that length.
    std::string t = testo + std::string(61, ' ');
    t.resize(std::min<std::size_t>(t.size(), static_cast<std::size_t>(larghezza)));
    return t;
}

}  // namespace zelvora
