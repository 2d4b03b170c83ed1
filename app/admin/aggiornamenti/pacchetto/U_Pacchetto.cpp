/*
 * Recognises package names, verifies a package's detached signature with OpenSSL and unpacks the
 * archive with libarchive. InstallaPacchetto reads the package three times: through
 * PrimoNonScrivibile for write permission, then for the kind and path of each member, and finally
 * to write. Each pass opens the file again because the archive is read forward only. Installation
 * does not look at the signature, so VerificaFirmaPacchetto is a separate call that belongs before
 * it.
 */
#include "app/admin/aggiornamenti/pacchetto/U_Pacchetto.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zelvora {

namespace fs = std::filesystem;

namespace {

bool Cifra(char c) { return c >= '0' && c <= '9'; }

// This and the following deleters let unique_ptr release the C handles on each early return and
// throw below.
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

// Only xz and tar support is enabled, so other content ends in an error here or at the first
// header. The returned reader stands before the first member.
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
    // Refuses a missing, empty or absolute name. An absolute one would replace the target folder
    // when joined to it with the path operator.
    if (!nome || !*nome || nome[0] == '/') return false;
    // Compares whole path components: "Res/../x" is refused while "a..b" is allowed.
    for (const auto& parte : fs::path(nome))
        if (parte == "..") return false;
    return true;
}

}  // namespace

bool NomePacchettoValido(std::string_view nome) {
    // The length, 9 + 7 = 16, is tested first, so the substr calls and the indexing below stay in
    // range.
    if (nome.size() != 9 + EstensionePacchetto.size() || nome.substr(0, 3) != "ver" ||
        nome.substr(9) != EstensionePacchetto)
        return false;
    for (std::size_t i = 3; i < 9; ++i)
        if (!Cifra(nome[i])) return false;
    return true;
}

// Feeds the file to the digest in blocks, so memory use does not depend on package size. Every
// failure returns false, and only an exact 1 from OpenSSL counts as a match, since errors may be
// reported as 0 or as negative values.
bool VerificaFirmaPacchetto(const std::string& file, const std::string& firma, const std::string& chiavePem) {
    std::unique_ptr<BIO, BioDel> bio(BIO_new_file(chiavePem.c_str(), "r"));
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, PKeyDel> chiave(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!chiave) return false;
    std::ifstream fs_firma(firma, std::ios::binary);
    const std::string sig((std::istreambuf_iterator<char>(fs_firma)), std::istreambuf_iterator<char>());
    // A signature file that could not be opened leaves the stream failed without end-of-file, and
    // is refused here.
    if (!fs_firma.good() && !fs_firma.eof()) return false;
    if (sig.empty()) return false;
    std::unique_ptr<EVP_MD_CTX, MdDel> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, chiave.get()) != 1) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::vector<char> buf(64 * 1024);
    // The last read normally comes up short and puts the stream in a failed state, yet its bytes
    // still count, hence gcount. A file of 100000 bytes arrives as 65536 and then 34464.
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        if (in.gcount() > 0 && EVP_DigestVerifyUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(in.gcount())) != 1)
            return false;
    }
    // Leaving the loop without end-of-file means a read error, so the digest would cover only part
    // of the file.
    if (!in.eof()) return false;
    return EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size()) == 1;
}

namespace {
// Whether this user may write `p`: itself when it exists, else the nearest folder
// above it that does.
bool Scrivibile(fs::path p) {
    // With only /opt present, /opt/a/b is judged by /opt, where the missing folders would be
    // created. The climb stops at the root, which has no relative part left.
    std::error_code ec;
    while (!fs::exists(p, ec) && p.has_relative_path()) p = p.parent_path();
    return ::access(p.c_str(), W_OK) == 0;
}
}  // namespace

std::optional<std::string> PrimoNonScrivibile(const std::string& pacchetto, const std::string& cartella) {
    // Resolves links and tolerates missing trailing folders, so it works before the first
    // installation.
    const fs::path base = fs::weakly_canonical(fs::absolute(cartella));
    if (!Scrivibile(base)) return base.string();
    auto a = ApriPacchetto(pacchetto);
    archive_entry* e = nullptr;
    int r;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        const char* nome = archive_entry_pathname(e);
        if (!MembroSicuro(nome)) continue;  // refused by the installation itself
        const fs::path dest = (base / nome).lexically_normal();
        std::error_code ec;
        // An existing file is tested itself; for a new one its folder decides, and Scrivibile
        // climbs further if that folder is missing too.
        const fs::path dove = fs::exists(dest, ec) ? dest : dest.parent_path();
        if (!Scrivibile(dove)) return dove.string();
    }
    // Only ARCHIVE_EOF is a normal end. Any other code, warnings included, also leaves the loop
    // and is treated as damage.
    if (r != ARCHIVE_EOF)
        throw std::runtime_error("L'aggiornamento " + pacchetto + " è danneggiato: " + archive_error_string(a.get()));
    return std::nullopt;
}

void InstallaPacchetto(const std::string& pacchetto, const std::string& cartella) {
    // First pass: every member is checked before anything is written, so a refused
    // package leaves the program as it was.
    if (const auto no = PrimoNonScrivibile(pacchetto, cartella))
        throw std::runtime_error(*no + " non è scrivibile: installare l'aggiornamento come amministratore.");
    fs::create_directories(cartella);
    const fs::path base = fs::weakly_canonical(fs::absolute(cartella));
    {
        auto a = ApriPacchetto(pacchetto);
        archive_entry* e = nullptr;
        int r;
        while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
            const char* nome = archive_entry_pathname(e);
            const auto tipo = archive_entry_filetype(e);
            // Hard links are tested separately because such an entry can carry the type of a
            // regular file.
            if (!MembroSicuro(nome) || (tipo != AE_IFREG && tipo != AE_IFDIR) || archive_entry_hardlink(e))
                throw std::runtime_error(std::string("L'aggiornamento contiene un elemento non ammesso: ") +
                                         (nome ? nome : "(senza nome)"));
        }
        if (r != ARCHIVE_EOF)
            throw std::runtime_error("L'aggiornamento " + pacchetto + " è danneggiato: " + archive_error_string(a.get()));
    }
    // Members were checked relative; they are written under the folder's own full path.
    auto a = ApriPacchetto(pacchetto);
    // Restores times and permissions, and makes libarchive refuse ".." and extraction through
    // symbolic links. The base folder is already resolved, so a link in its own path does not
    // trigger that refusal.
    std::unique_ptr<archive, ArcWDel> w(archive_write_disk_new());
    archive_write_disk_set_options(w.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    archive_entry* e = nullptr;
    int r;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        // Rewrites the member's path in the entry: "Res/nuovo.txt" under /opt/zel becomes
        // /opt/zel/Res/nuovo.txt. Without this, files would land relative to the current
        // directory.
        const std::string dest = (base / archive_entry_pathname(e)).string();
        archive_entry_set_pathname(e, dest.c_str());
        if (archive_write_header(w.get(), e) != ARCHIVE_OK)
            throw std::runtime_error("Impossibile scrivere " + dest + ": " + archive_error_string(w.get()));
        const void* buf;
        size_t n;
        la_int64_t off;
        int rd;
        // Each block carries its own offset, which must be passed on because blocks need not be
        // contiguous in a sparse file.
        while ((rd = archive_read_data_block(a.get(), &buf, &n, &off)) == ARCHIVE_OK)
            if (archive_write_data_block(w.get(), buf, n, off) != ARCHIVE_OK)
                throw std::runtime_error("Impossibile scrivere " + dest + ": " + archive_error_string(w.get()));
        if (rd != ARCHIVE_EOF)
            throw std::runtime_error("L'aggiornamento " + pacchetto + " è danneggiato: " + archive_error_string(a.get()));
        // Completes the member, so errors that show up only at its end are tied to its name.
        if (archive_write_finish_entry(w.get()) != ARCHIVE_OK)
            throw std::runtime_error("Impossibile scrivere " + dest + ": " + archive_error_string(w.get()));
    }
    if (r != ARCHIVE_EOF)
        throw std::runtime_error("L'aggiornamento " + pacchetto + " è danneggiato: " + archive_error_string(a.get()));
    // Closing also applies work libarchive puts off, such as folder times and permissions, so it
    // can fail after all members were written.
    if (archive_write_close(w.get()) != ARCHIVE_OK)
        throw std::runtime_error("Impossibile completare l'aggiornamento: " + std::string(archive_error_string(w.get())));
}

}  // namespace zelvora
