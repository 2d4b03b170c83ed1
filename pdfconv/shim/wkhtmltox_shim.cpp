// The rendering library's C interface over the system's converter program:
// Debian ships the program, not the library, so each conversion runs it as a
// child (argument vector, no shell) with the settings mapped to its options.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdfconv/capi/wkhtmltox_c.h"
#include "platform/os/Process.h"

namespace fs = std::filesystem;

struct wkhtmltopdf_global_settings {
    std::map<std::string, std::string> values;
};
struct wkhtmltopdf_object_settings {
    std::map<std::string, std::string> values;
};
// One conversion and what it reports back. It owns global and every settings pointer in objects
// from the moment they are handed over, and frees them in wkhtmltopdf_destroy_converter.
struct wkhtmltopdf_converter {
    wkhtmltopdf_global_settings* global = nullptr;
    struct Object {
        wkhtmltopdf_object_settings* settings;
        std::string data;  // inline HTML; empty: the settings' "page"
        // Tells null data from an empty string: an empty inline document is still rendered, and
        // "page" counts only when this is false.
        bool hasData;
    };
    std::vector<Object> objects;
    wkhtmltopdf_str_callback warning = nullptr, error = nullptr;
    wkhtmltopdf_void_callback phaseChanged = nullptr;
    wkhtmltopdf_int_callback progressChanged = nullptr, finished = nullptr;
    int phase = 0;
    int httpError = 0;
    std::vector<unsigned char> output;
    std::string progress;
};

namespace {

bool g_initialised = false;

// The program that renders; a setting of the installation, the system's by default.
std::string ConverterProgram() {
    const char* p = std::getenv("ZEL_WKHTMLTOPDF");
    return p && *p ? p : "/usr/bin/wkhtmltopdf";
}

std::string Get(const std::map<std::string, std::string>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
}

bool IsTrue(const std::string& v) { return v == "true" || v == "1" || v == "yes"; }

// Copies at most vs - 1 characters and returns 1 even when the value was cut: with vs = 4,
// "Letter" arrives as "Let". An unknown name returns 0 and leaves the buffer untouched, so callers
// must look at the result before they read it.
int CopyOut(const std::map<std::string, std::string>& m, const char* name, char* value, int vs) {
    if (!name || !value || vs <= 0) return 0;
    auto it = m.find(name);
    if (it == m.end()) return 0;
    std::strncpy(value, it->second.c_str(), static_cast<std::size_t>(vs - 1));
    value[vs - 1] = '\0';
    return 1;
}

// Stores phase before the callback, so that wkhtmltopdf_current_phase already gives the new one
// inside it.
void Phase(wkhtmltopdf_converter* c, int phase) {
    c->phase = phase;
    if (c->phaseChanged) c->phaseChanged(c);
}

}  // namespace

extern "C" {

int wkhtmltopdf_init(int) {
    g_initialised = true;
    return 1;
}
int wkhtmltopdf_deinit(void) {
    g_initialised = false;
    return 1;
}
int wkhtmltopdf_extended_qt(void) { return 0; }
const char* wkhtmltopdf_version(void) { return "0.12.6"; }

wkhtmltopdf_global_settings* wkhtmltopdf_create_global_settings(void) { return new wkhtmltopdf_global_settings; }
// Only for settings that were not handed to a converter: the converter deletes its own, and they
// must not be deleted twice.
void wkhtmltopdf_destroy_global_settings(wkhtmltopdf_global_settings* s) { delete s; }
wkhtmltopdf_object_settings* wkhtmltopdf_create_object_settings(void) { return new wkhtmltopdf_object_settings; }
void wkhtmltopdf_destroy_object_settings(wkhtmltopdf_object_settings* s) { delete s; }

int wkhtmltopdf_set_global_setting(wkhtmltopdf_global_settings* s, const char* name, const char* value) {
    if (!s || !name) return 0;
    // Null becomes empty text, because a std::string cannot be built from a null pointer. Setting
    // a name again replaces its value.
    s->values[name] = value ? value : "";
    return 1;
}
int wkhtmltopdf_get_global_setting(wkhtmltopdf_global_settings* s, const char* name, char* value, int vs) {
    return s ? CopyOut(s->values, name, value, vs) : 0;
}
int wkhtmltopdf_set_object_setting(wkhtmltopdf_object_settings* s, const char* name, const char* value) {
    if (!s || !name) return 0;
    s->values[name] = value ? value : "";
    return 1;
}
int wkhtmltopdf_get_object_setting(wkhtmltopdf_object_settings* s, const char* name, char* value, int vs) {
    return s ? CopyOut(s->values, name, value, vs) : 0;
}

wkhtmltopdf_converter* wkhtmltopdf_create_converter(wkhtmltopdf_global_settings* settings) {
    auto* c = new wkhtmltopdf_converter;
    c->global = settings;
    return c;
}
void wkhtmltopdf_destroy_converter(wkhtmltopdf_converter* c) {
    if (!c) return;
    // The converter owns the settings handed to it, as the library does.
    for (auto& o : c->objects) delete o.settings;
    delete c->global;
    delete c;
}

void wkhtmltopdf_set_warning_callback(wkhtmltopdf_converter* c, wkhtmltopdf_str_callback cb) { c->warning = cb; }
void wkhtmltopdf_set_error_callback(wkhtmltopdf_converter* c, wkhtmltopdf_str_callback cb) { c->error = cb; }
void wkhtmltopdf_set_phase_changed_callback(wkhtmltopdf_converter* c, wkhtmltopdf_void_callback cb) {
    c->phaseChanged = cb;
}
void wkhtmltopdf_set_progress_changed_callback(wkhtmltopdf_converter* c, wkhtmltopdf_int_callback cb) {
    c->progressChanged = cb;
}
void wkhtmltopdf_set_finished_callback(wkhtmltopdf_converter* c, wkhtmltopdf_int_callback cb) { c->finished = cb; }

// Copies data, so the caller may free its buffer at once, but keeps s itself. Each call needs its
// own settings object: the same pointer added twice would be deleted twice.
void wkhtmltopdf_add_object(wkhtmltopdf_converter* c, wkhtmltopdf_object_settings* s, const char* data) {
    c->objects.push_back({s, data ? std::string(data) : std::string(), data != nullptr});
}

// Builds one command line from all objects, runs the renderer, waits for it and delivers the PDF
// to "out" or to output. The returns before Phase(c, 0) call no callback, so a caller must check
// the result and not wait for finished alone.
int wkhtmltopdf_convert(wkhtmltopdf_converter* c) {
    if (!c || !c->global || c->objects.empty()) return 0;
    c->output.clear();
    // Inline HTML and an in-memory result need a private folder of their own.
    char tmpl[] = "/tmp/zel-wk-XXXXXX";
    // mkdtemp replaces the X's inside tmpl and returns that same buffer, so tmpl has to stay in
    // scope as long as work is used.
    const char* work = ::mkdtemp(tmpl);
    if (!work) return 0;
    // Removes the folder on every way out, exceptions included. The error_code overload keeps a
    // failed removal from throwing out of the destructor.
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{work};

    std::vector<std::string> argv{ConverterProgram(), "--quiet"};
    const auto& g = c->global->values;
    for (std::size_t i = 0; i < c->objects.size(); ++i) {
        // The conditional yields a temporary map, copied from the settings when there are any; the
        // const reference keeps it alive for this pass of the loop.
        const auto& o = c->objects[i].settings ? c->objects[i].settings->values : std::map<std::string, std::string>{};
        std::string page = Get(o, "page");
        if (c->objects[i].hasData) {
            page = (fs::path(work) / ("object" + std::to_string(i) + ".html")).string();
            // The unnamed stream is flushed and closed at the end of this statement, so the file
            // is complete before the child opens it.
            std::ofstream(page, std::ios::binary) << c->objects[i].data;
        }
        if (page.empty()) return 0;
        // Starts a new input on the command line; the options pushed after it apply to this page
        // alone, so they must follow it and precede the next "page".
        argv.push_back("page");
        argv.push_back(page);
        if (Get(o, "web.enableIntelligentShrinking") == "false") argv.push_back("--disable-smart-shrinking");
        if (IsTrue(Get(o, "web.printMediaType"))) argv.push_back("--print-media-type");
        if (Get(o, "web.enableJavascript") == "false") argv.push_back("--disable-javascript");
        if (IsTrue(Get(o, "load.blockLocalFileAccess"))) {
            // Local files only from the page's own folder.
            argv.push_back("--disable-local-file-access");
            argv.push_back("--allow");
            argv.push_back(fs::path(page).parent_path().string());
        }
        const std::string onError = Get(o, "load.loadErrorHandling");
        if (!onError.empty()) {
            argv.insert(argv.end(), {"--load-error-handling", onError, "--load-media-error-handling", onError});
        }
    }
    // Rendered into the private folder first: a failed run never leaves a broken
    // or stale file at the target.
    const std::string target = Get(g, "out");
    const bool inMemory = target.empty() || target == "-";
    const std::string out = (fs::path(work) / "out.pdf").string();
    argv.push_back(out);

    Phase(c, 0);
    zel::os::RunOptions run;
    // The renderer needs no display of ours.
    run.process.environment["QT_QPA_PLATFORM"] = "offscreen";
    run.timeout = std::chrono::minutes(5);
    zel::os::RunResult r;
    // Callers of a C interface cannot catch C++ exceptions, so one thrown here turns into the
    // error text, finished(0) and a zero result; phase 1 is not announced then.
    try {
        r = zel::os::Run(argv, run);
    } catch (const std::exception& e) {
        if (c->error) c->error(c, e.what());
        if (c->finished) c->finished(c, 0);
        return 0;
    }
    Phase(c, 1);
    // Exit code 1 also reports resources that failed to load under the "ignore"
    // handling; the document itself decides.
    std::error_code ec;
    bool ok = (r.exitCode == 0 || r.exitCode == 1) && fs::exists(out, ec) && fs::file_size(out, ec) > 0;
    if (ok && inMemory) {
        std::ifstream in(out, std::ios::binary);
        // Read now, because Cleanup deletes out.pdf on return.
        c->output.assign(std::istreambuf_iterator<char>(in), {});
    } else if (ok) {
        // A copy, unlike a rename, also works when the target lies on another file system than
        // /tmp.
        fs::copy_file(out, target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            ok = false;
            if (c->error) c->error(c, ec.message().c_str());
        }
    }
    // The text handed to the callbacks lives only until this function returns; a callback that
    // needs it later must copy it. After a failed copy this can be a second error call.
    if (!ok && c->error && !r.stderrText.empty()) c->error(c, r.stderrText.c_str());
    if (ok && !r.stderrText.empty() && c->warning) c->warning(c, r.stderrText.c_str());
    if (c->progressChanged) c->progressChanged(c, 100);
    if (c->finished) c->finished(c, ok ? 1 : 0);
    return ok ? 1 : 0;
}

int wkhtmltopdf_current_phase(wkhtmltopdf_converter* c) { return c ? c->phase : 0; }
int wkhtmltopdf_phase_count(wkhtmltopdf_converter*) { return 2; }
const char* wkhtmltopdf_phase_description(wkhtmltopdf_converter*, int phase) {
    return phase == 0 ? "Loading pages" : phase == 1 ? "Done" : "";
}
const char* wkhtmltopdf_progress_string(wkhtmltopdf_converter* c) { return c ? c->progress.c_str() : ""; }
int wkhtmltopdf_http_error_code(wkhtmltopdf_converter* c) { return c ? c->httpError : 0; }
// The pointer leads into the converter's own vector: the caller must not free it, and the next
// convert or the destroy call ends its life. After a run that failed or wrote to a file it is null
// and the length 0.
long wkhtmltopdf_get_output(wkhtmltopdf_converter* c, const unsigned char** data) {
    if (!c || c->output.empty()) {
        if (data) *data = nullptr;
        return 0;
    }
    if (data) *data = c->output.data();
    return static_cast<long>(c->output.size());
}

}  // extern "C"
