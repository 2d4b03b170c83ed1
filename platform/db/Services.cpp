/*
 * Runs Firebird service actions (backup, restore, statistics, user management) and turns their
 * output into text or user records. An action's method fills a parameter block and hands it to
 * ServiceImpl::Run, which opens a new session, starts the action, has Drain collect the output and
 * closes the session again; ServerVersion queries a session directly. The methods share one status
 * object and one session pointer per manager, so calls on the same manager must not overlap.
 * Engine errors surface as exceptions that name the action.
 */
#include "platform/db/Services.h"

#include <algorithm>
#include <chrono>

#include "platform/db/internal/Fb.h"

namespace zel::db {

namespace internal {

struct ServiceImpl {
    Status status;
    Firebird::IService* svc = nullptr;
    std::string name;
    ServiceParams params;

    ~ServiceImpl() { Detach(); }

    // One service session per action: a session that reported an error may stay
    // busy for a moment, and a fresh one never inherits that.
    void Attach() {
        // An action that threw left its session attached; it is closed here before svc is
        // overwritten.
        Detach();
        Xpb spb(Firebird::IXpbBuilder::SPB_ATTACH, status);
        spb.Tag(isc_spb_utf8_filename);  // every text of this session is UTF-8, names and paths alike
        spb.Str(isc_spb_user_name, params.user);
        if (!params.password.empty()) spb.Str(isc_spb_password, params.password);
        // Naming a single provider keeps the attach from trying another: no server name means the
        // embedded engine, any name the network client.
        spb.Str(isc_spb_config, params.server.empty() ? "Providers=Engine12" : "Providers=Remote");
        // A timeout of 0 or less is left out of the block, as is any timeout for the embedded
        // engine.
        if (!params.server.empty() && params.connectTimeout > 0) spb.Int(isc_spb_connect_timeout, params.connectTimeout);
        const auto start = std::chrono::steady_clock::now();
        svc = Provider()->attachServiceManager(&status, name.c_str(), spb.Length(), spb.Buffer());
        if (!params.server.empty()) CheckAttach(status, start, params.connectTimeout, params.server, name);
        status.Check(name);
    }

    // Does nothing without a session, so Attach, Run and the destructor can call it freely. It is
    // noexcept because the destructor uses it, and a failed detach is therefore swallowed.
    void Detach() noexcept {
        if (!svc) return;
        svc->detach(&status);
        if (status.Failed()) {
            // A successful detach gives up the reference itself; after a failed one the error is
            // cleared and the reference released by hand, or the service object would leak.
            status.Wrapper().init();
            svc->release();
        }
        svc = nullptr;
    }

    // Starts an action on a fresh session and reads its output to the end.
    std::string Run(Xpb& spb, unsigned char item, const std::string& what) {
        Attach();
        svc->start(&status, spb.Length(), spb.Buffer());
        status.Check(what);
        std::string out = Drain(item, what);
        Detach();
        return out;
    }

    // Reads the service's output until it has finished (an empty answer). The engine
    // is asked to answer at least every second, output or not, so that an action
    // that has gone quiet is seen and given up after the patience.
    std::string Drain(unsigned char item, const std::string& what) {
        std::string out;
        const unsigned char send[] = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};  // 1 s, a 4-byte value
        const unsigned char items[] = {item};
        std::vector<unsigned char> buf(32768);
        // Start of the current silence; the patience limits this gap and not the length of the
        // whole action.
        auto heard = std::chrono::steady_clock::now();
        for (;;) {
            svc->query(&status, sizeof send, send, sizeof items, items, static_cast<unsigned>(buf.size()), buf.data());
            status.Check(what);
            bool more = false, spoke = false;
            const unsigned char* p = buf.data();
            const unsigned char* end = p + buf.size();
            // One answer is a run of items, each a tag, a two-byte length and that many bytes of
            // text, closed by isc_info_end.
            while (p < end && *p != isc_info_end) {
                const unsigned char tag = *p++;
                // These markers stand alone with no length behind them, so they are tested before
                // a length is read. They mean that the action may have more to say, even when no
                // text came.
                if (tag == isc_info_truncated || tag == isc_info_data_not_ready || tag == isc_info_svc_timeout) {
                    more = true;
                    break;
                }
                if (end - p < 2) break;
                // Low byte first: 0x10 0x27 gives 16 + 39 * 256 = 10000.
                const unsigned len = p[0] | (p[1] << 8);
                p += 2;
                if (len > static_cast<unsigned>(end - p)) ThrowData("malformed service answer", what);
                out.append(reinterpret_cast<const char*>(p), len);
                p += len;
                // Text also calls for another query, so the end is recognised by an answer with
                // neither text nor a marker.
                if (len) more = spoke = true;
                if (tag != item) break;
            }
            if (!more) return out;
            const auto now = std::chrono::steady_clock::now();
            // A marker without text does not reset the clock, so with a patience of 300 the throw
            // comes after 300 s of textless answers. A patience of 0 or less waits without limit.
            if (spoke) heard = now;
            else if (params.patience > 0 && now - heard >= std::chrono::seconds(params.patience))
                throw DbError(ErrorCategory::Connection,
                              "the database engine" + (params.server.empty() ? std::string() : " on " + params.server) +
                                  " gave no word for " + std::to_string(params.patience) + " s",
                              what);
        }
    }
};

}  // namespace internal

ServiceManager::ServiceManager(const ServiceParams& params) : impl_(std::make_unique<internal::ServiceImpl>()) {
    auto& d = *impl_;
    d.params = params;
    d.name = params.server.empty() ? "service_mgr" : params.server + ":service_mgr";
    d.Attach();  // fails early on a wrong server or password
    d.Detach();
}

// Defaulted here because unique_ptr's deleter needs the complete ServiceImpl, which the header
// only declares.
ServiceManager::~ServiceManager() = default;
// A moved-from manager has a null impl_ and can then only be destroyed or assigned to.
ServiceManager::ServiceManager(ServiceManager&&) noexcept = default;
ServiceManager& ServiceManager::operator=(ServiceManager&&) noexcept = default;

void ServiceManager::Backup(const std::string& database, const std::string& backupFile) {
    Backup(database, backupFile, BackupOptions{});
}

void ServiceManager::Backup(const std::string& database, const std::string& backupFile, const BackupOptions& options) {
    auto& d = *impl_;
    const std::string what = "backup of " + database + " to " + backupFile;
    internal::Xpb spb(Firebird::IXpbBuilder::SPB_START, d.status);
    spb.Tag(isc_action_svc_backup).Str(isc_spb_dbname, database).Str(isc_spb_bkp_file, backupFile);
    if (options.noGarbageCollect) spb.Int(isc_spb_options, isc_spb_bkp_no_garbage_collect);
    spb.Tag(isc_spb_verbose);  // a word per table: a long backup is told from a stalled one
    d.Run(spb, isc_info_svc_to_eof, what);
}

std::string ServiceManager::ServerVersion() {
    auto& d = *impl_;
    const std::string what = "server version";
    // This query starts no action and takes a single answer, so it bypasses Run and must attach
    // and detach itself.
    d.Attach();
    const unsigned char items[] = {isc_info_svc_server_version};
    std::vector<unsigned char> buf(1024);
    d.svc->query(&d.status, 0, nullptr, sizeof items, items, static_cast<unsigned>(buf.size()), buf.data());
    d.status.Check(what);
    std::string out;
    if (buf[0] == isc_info_svc_server_version) {
        const unsigned len = buf[1] | (buf[2] << 8);
        // The tag and the length take 3 bytes, so the 1024-byte buffer holds at most 1021 bytes of
        // text; a longer claim would read beyond it.
        if (len + 3 > buf.size()) internal::ThrowData("malformed service answer", what);
        out.assign(reinterpret_cast<const char*>(buf.data() + 3), len);
    }
    d.Detach();
    return out;
}

void ServiceManager::Restore(const std::string& backupFile, const std::string& database, bool replace, int pageSize) {
    auto& d = *impl_;
    const std::string what = "restore of " + backupFile + " to " + database;
    internal::Xpb spb(Firebird::IXpbBuilder::SPB_START, d.status);
    spb.Tag(isc_action_svc_restore).Str(isc_spb_bkp_file, backupFile).Str(isc_spb_dbname, database);
    spb.Int(isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
    if (pageSize > 0) spb.Int(isc_spb_res_page_size, pageSize);
    // A backup file cut short ends the restore with a prompt for the next volume and
    // "ERROR: Backup incomplete" while the service reports success, leaving a database
    // with every table and no rows. The verbose log ends with gbak's closing line only
    // when the whole file was read, so its absence is the restore's failure.
    spb.Tag(isc_spb_verbose);
    const std::string out = d.Run(spb, isc_info_svc_to_eof, what);
    if (out.find("finishing, closing, and going home") == std::string::npos) {
        const auto err = out.rfind("ERROR:");
        // The reason runs from the last ERROR: to the end of the log, or is the last 300
        // characters when there is none. The min keeps a shorter log from underflowing: 120
        // characters give offset 0 and the whole log.
        std::string reason = err != std::string::npos ? out.substr(err) : out.substr(out.size() - std::min<size_t>(out.size(), 300));
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
        internal::ThrowData("restore failed, the backup file is incomplete: " + reason, what);
    }
}

std::string ServiceManager::DatabaseStatistics(const std::string& database) {
    auto& d = *impl_;
    const std::string what = "statistics of " + database;
    internal::Xpb spb(Firebird::IXpbBuilder::SPB_START, d.status);
    spb.Tag(isc_action_svc_db_stats).Str(isc_spb_dbname, database).Int(isc_spb_options, isc_spb_sts_hdr_pages);
    return d.Run(spb, isc_info_svc_to_eof, what);
}

void ServiceManager::AddUser(const UserInfo& user) {
    auto& d = *impl_;
    if (user.name.empty()) internal::ThrowUsage("a user needs a name");
    if (user.password.empty()) internal::ThrowUsage("a user needs a password");
    const std::string what = "add user " + user.name;
    internal::Xpb spb(Firebird::IXpbBuilder::SPB_START, d.status);
    spb.Tag(isc_action_svc_add_user).Str(isc_spb_sec_username, user.name).Str(isc_spb_sec_password, user.password);
    if (!user.firstName.empty()) spb.Str(isc_spb_sec_firstname, user.firstName);
    if (!user.middleName.empty()) spb.Str(isc_spb_sec_middlename, user.middleName);
    if (!user.lastName.empty()) spb.Str(isc_spb_sec_lastname, user.lastName);
    if (user.admin) spb.Int(isc_spb_sec_admin, 1);
    d.Run(spb, isc_info_svc_to_eof, what);
}

void ServiceManager::ModifyUser(const UserChange& change) {
    auto& d = *impl_;
    if (change.name.empty()) internal::ThrowUsage("a user needs a name");
    if (change.password && change.password->empty()) internal::ThrowUsage("an empty password is not allowed");
    const std::string what = "modify user " + change.name;
    internal::Xpb spb(Firebird::IXpbBuilder::SPB_START, d.status);
    spb.Tag(isc_action_svc_modify_user).Str(isc_spb_sec_username, change.name);
    // An absent optional sends no item, while a present one is sent even when it holds an empty
    // name or false, so a name can be blanked and admin rights withdrawn.
    if (change.password) spb.Str(isc_spb_sec_password, *change.password);
    if (change.firstName) spb.Str(isc_spb_sec_firstname, *change.firstName);
    if (change.middleName) spb.Str(isc_spb_sec_middlename, *change.middleName);
    if (change.lastName) spb.Str(isc_spb_sec_lastname, *change.lastName);
    if (change.admin) spb.Int(isc_spb_sec_admin, *change.admin ? 1 : 0);
    d.Run(spb, isc_info_svc_to_eof, what);
}

void ServiceManager::DeleteUser(const std::string& name) {
    auto& d = *impl_;
    if (name.empty()) internal::ThrowUsage("a user needs a name");
    const std::string what = "delete user " + name;
    internal::Xpb spb(Firebird::IXpbBuilder::SPB_START, d.status);
    spb.Tag(isc_action_svc_delete_user).Str(isc_spb_sec_username, name);
    d.Run(spb, isc_info_svc_to_eof, what);
}

std::vector<UserInfo> ServiceManager::Users() {
    auto& d = *impl_;
    const std::string what = "list users";
    internal::Xpb spb(Firebird::IXpbBuilder::SPB_START, d.status);
    spb.Tag(isc_action_svc_display_user_adm);
    // Drain joins the text of successive answers without separators, so a user record split
    // between two answers is whole again here.
    const std::string raw = d.Run(spb, isc_info_svc_get_users, what);
    std::vector<UserInfo> users;
    size_t i = 0;
    auto need = [&](size_t n) {
        if (raw.size() - i < n) internal::ThrowData("malformed user list from the service", what);
    };
    while (i < raw.size()) {
        const auto tag = static_cast<unsigned char>(raw[i++]);
        switch (tag) {
            case isc_spb_sec_username:
            case isc_spb_sec_firstname:
            case isc_spb_sec_middlename:
            case isc_spb_sec_lastname:
            case isc_spb_sec_groupname:
            case isc_spb_sec_password: {
                need(2);
                const size_t len = static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
                i += 2;
                need(len);
                std::string text = raw.substr(i, len);
                i += len;
                // A user name opens a new record and the items after it fill that record, so their
                // order matters. Group name and password are read past and dropped.
                if (tag == isc_spb_sec_username) users.push_back(UserInfo{text, {}, {}, {}, {}, false});
                else if (users.empty()) internal::ThrowData("malformed user list from the service", what);
                else if (tag == isc_spb_sec_firstname) users.back().firstName = std::move(text);
                else if (tag == isc_spb_sec_middlename) users.back().middleName = std::move(text);
                else if (tag == isc_spb_sec_lastname) users.back().lastName = std::move(text);
                break;
            }
            case isc_spb_sec_userid:
            case isc_spb_sec_groupid:
            case isc_spb_sec_admin: {
                // The two ids are consumed as well, though not stored, to keep i on the next tag.
                need(4);
                // Low byte first, so 1 0 0 0 reads as 1. The top byte is made unsigned before its
                // shift to stay clear of int's sign bit.
                const unsigned v = static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8) |
                                   (static_cast<unsigned char>(raw[i + 2]) << 16) |
                                   (static_cast<unsigned>(static_cast<unsigned char>(raw[i + 3])) << 24);
                i += 4;
                if (tag == isc_spb_sec_admin && !users.empty()) users.back().admin = v != 0;
                break;
            }
            default:
                // The size of an unknown item cannot be known, so there is no way to skip it and
                // go on.
                internal::ThrowData("unexpected item " + std::to_string(tag) + " in the user list", what);
        }
    }
    return users;
}

}  // namespace zel::db
