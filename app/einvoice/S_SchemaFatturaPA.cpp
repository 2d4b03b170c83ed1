/*
 * Finds which schema files are missing from the resource folder, downloads them and installs them
 * as a set. FileSchemaFatturaPA gives the names, addresses and expected digests that the other
 * functions take as their list. ScaricaSchemiFatturaPA fetches through Scarica, which returns
 * content only if its digest matches, then writes temporary files and finally renames them.
 * Failures come out as exceptions whose text names the file concerned, and
 * IstruzioniSchemaFatturaPA gives the text for copying the files by hand.
 */
#include "app/einvoice/S_SchemaFatturaPA.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/core/Text.h"
#include "platform/ini/IniFile.h"

namespace zelvora {

namespace fs = std::filesystem;

namespace {

// Digests of the published files (schema 1.2.2 and the W3C signature schema it imports).
constexpr const char* Sha256Schema = "b46ad814fd558863f12184614cce0e1d8fe7a45ea9a05110dff834248ada2379";
constexpr const char* Sha256Firma = "35cf8197da812c85e40d57891b35c94187569ed474a2dac813ce5090dafcd35c";

// A schema file is a few hundred kilobytes: anything far larger is not it.
constexpr std::size_t MassimaDimensione = 4 * 1024 * 1024;

// Returns the digest in lower-case hex, high half of each byte first: byte 0x3C becomes "3c".
std::string Sha256(const std::string& dati) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(dati.data(), dati.size(), md, &n, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned int i = 0; i < n; ++i) {
        s += hex[md[i] >> 4];
        s += hex[md[i] & 15];
    }
    return s;
}

// libcurl calls this for each block received. Returning fewer bytes than offered makes it abort
// with a write error, and testing before the append keeps the text within the limit.
size_t Raccogli(char* p, size_t size, size_t n, void* dati) {
    auto* s = static_cast<std::string*>(dati);
    if (s->size() + size * n > MassimaDimensione) return 0;  // stops the transfer
    s->append(p, size * n);
    return size * n;
}

std::string Scarica(const TFileSchemaFE& f, const std::string& certificatiCA) {
    static std::once_flag init;
    // libcurl's global setup must run once before any handle is used; call_once also covers two
    // threads arriving together.
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
    if (!h) throw std::runtime_error("impossibile preparare la connessione");
    std::string corpo;
    char errore[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h.get(), CURLOPT_URL, f.indirizzo.c_str());
    // Only HTTPS, also after a redirect, with the server's certificate verified.
    curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    // With no CA file given, libcurl keeps its default certificate store.
    if (!certificatiCA.empty()) curl_easy_setopt(h.get(), CURLOPT_CAINFO, certificatiCA.c_str());
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, errore);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, Raccogli);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &corpo);
    const CURLcode rc = curl_easy_perform(h.get());
    if (rc != CURLE_OK)
        throw std::runtime_error(f.nome + ": " + f.indirizzo + " non raggiungibile (" +
                                 (errore[0] ? errore : curl_easy_strerror(rc)) + ")");
    // An HTTP error such as 404 still counts as a completed transfer for libcurl, so the status
    // needs its own check.
    long stato = 0;
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &stato);
    if (stato != 200)
        throw std::runtime_error(f.nome + ": " + f.indirizzo + " ha risposto " + std::to_string(stato));
    // Sha256 gives lower case, so the expected digest is lowered too and may be written either
    // way.
    if (Sha256(corpo) != zel::LowerCase(f.sha256))
        throw std::runtime_error(f.nome + ": il file scaricato da " + f.indirizzo +
                                 " non è quello atteso (impronta SHA-256 diversa) e non è stato installato");
    return corpo;
}

}  // namespace

std::vector<TFileSchemaFE> FileSchemaFatturaPA(const std::string& zelvoraIni) {
    std::vector<TFileSchemaFE> f = {
        {"Schema_del_file_xml_FatturaPA_v1.2.2.xsd",
         "https://www.fatturapa.gov.it/export/documenti/fatturapa/v1.2.2/Schema_del_file_xml_FatturaPA_v1.2.2.xsd",
         Sha256Schema},
        {"xmldsig-core-schema.xsd", "https://www.w3.org/TR/2002/REC-xmldsig-core-20020212/xmldsig-core-schema.xsd",
         Sha256Firma},
    };
    // The INI file can replace the addresses but not the digests, so a mirror must serve identical
    // content. The indexes depend on the order of the list above.
    if (!zelvoraIni.empty() && fs::exists(zelvoraIni)) {
        zel::ini::TIniFile ini(zelvoraIni);
        f[0].indirizzo = ini.ReadString("General", "UrlSchemaFatturaPA", f[0].indirizzo);
        f[1].indirizzo = ini.ReadString("General", "UrlSchemaFirmaXml", f[1].indirizzo);
    }
    return f;
}

std::vector<std::string> SchemiFatturaPAMancanti(const std::string& cartellaRes, const std::vector<TFileSchemaFE>& file) {
    std::vector<std::string> r;
    // Only presence is tested; the content of a file already in the folder is not compared with
    // its digest.
    for (const auto& f : file)
        if (!fs::is_regular_file(fs::path(cartellaRes) / f.nome)) r.push_back(f.nome);
    return r;
}

std::string IstruzioniSchemaFatturaPA(const std::string& cartellaRes, const std::vector<TFileSchemaFE>& file) {
    std::string t = "Copiare nella cartella " + cartellaRes + " i file dello schema ufficiale della fattura elettronica:";
    for (const auto& f : file) t += "\n" + f.nome + " (pubblicato in " + f.indirizzo + ")";
    return t;
}

void ScaricaSchemiFatturaPA(const std::string& cartellaRes, const std::vector<TFileSchemaFE>& file,
                            const std::string& certificatiCA) {
    // Every file is fetched and checked before any is installed.
    std::vector<std::pair<const TFileSchemaFE*, std::string>> scaricati;
    for (const auto& f : file)
        if (!fs::is_regular_file(fs::path(cartellaRes) / f.nome)) scaricati.emplace_back(&f, Scarica(f, certificatiCA));
    std::error_code ec;
    // The error is not examined here: if the folder cannot be created, the first write below fails
    // and reports it.
    fs::create_directories(cartellaRes, ec);
    std::vector<fs::path> temporanei, installati;
    // Undoes this call's work and throws, so it does not return. Files that were in the folder
    // beforehand are in neither list and stay. Removing a temporary file already renamed is
    // harmless, as a missing path is not an error.
    auto annulla = [&](const std::string& motivo) {
        for (const auto& p : temporanei) fs::remove(p, ec);
        for (const auto& p : installati) fs::remove(p, ec);
        throw std::runtime_error(motivo);
    };
    for (const auto& [f, dati] : scaricati) {
        // Being in the destination folder, the temporary file can be renamed without a copy across
        // file systems, and its different name keeps it from counting as installed.
        const fs::path tmp = fs::path(cartellaRes) / ("." + f->nome + ".scaricato");
        // Recorded before the file is opened, so a half-written one is removed as well.
        temporanei.push_back(tmp);
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << dati;
        // Closing flushes the buffer, so the test that follows also catches a disk that fills up
        // at the end.
        out.close();
        if (!out) annulla("impossibile scrivere " + f->nome + " nella cartella " + cartellaRes);
    }
    // Both lists were filled in the same order, so one index serves for content and temporary
    // path.
    for (std::size_t i = 0; i < scaricati.size(); ++i) {
        const fs::path dest = fs::path(cartellaRes) / scaricati[i].first->nome;
        fs::rename(temporanei[i], dest, ec);
        // The message is built from ec before annulla runs, since its removals overwrite ec.
        if (ec)
            annulla("impossibile installare " + scaricati[i].first->nome + " nella cartella " + cartellaRes + ": " +
                    ec.message());
        installati.push_back(dest);
    }
}

}  // namespace zelvora
