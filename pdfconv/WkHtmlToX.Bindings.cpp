/*
 * Loads the rendering library at run time and keeps its entry points in one process-wide table.
 * LoadWkHtmlToX fills the table, Api hands it out and UnloadWkHtmlToX empties it; a folder set
 * with SetLibraryFolder counts only for a load that comes later. One mutex covers loading,
 * unloading and the folder, while Api reads without it, so loading must be finished before the
 * table is used.
 */
#include "pdfconv/WkHtmlToX.Bindings.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

namespace Zel::WkHtmlToX {

namespace {
std::mutex g_lock;
void* g_module = nullptr;
TWkHtmlToXApi g_api{};
std::string g_folder;

// For /opt/app/pdfconv this gives /opt/app. If the link cannot be read the result is empty, the
// path below becomes the bare file name, and dlopen then uses its usual search order. With a
// folder, just that one path is tried.
std::string DefaultFolder() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}
}  // namespace

void SetLibraryFolder(const std::string& folder) {
    std::lock_guard lock(g_lock);
    g_folder = folder;
}

bool LoadWkHtmlToX() {
    std::lock_guard lock(g_lock);
    if (g_module) return true;
    const std::string folder = g_folder.empty() ? DefaultFolder() : g_folder;
    // RTLD_NOW makes unresolved symbols fail here instead of at a first call in the middle of a
    // conversion. RTLD_LOCAL keeps the library's symbols out of the lookup for libraries loaded
    // later.
    void* module = ::dlopen((std::filesystem::path(folder) / "libwkhtmltox.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return false;
    TWkHtmlToXApi api{};
    bool all = true;
    // The cast takes its type from the slot, so each pointer gets the signature declared in the C
    // header. One missing name turns all to false for good.
    auto resolve = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(module, name));
        all = all && slot != nullptr;
    };
    resolve(api.init, "wkhtmltopdf_init");
    resolve(api.deinit, "wkhtmltopdf_deinit");
    resolve(api.extended_qt, "wkhtmltopdf_extended_qt");
    resolve(api.version, "wkhtmltopdf_version");
    resolve(api.create_global_settings, "wkhtmltopdf_create_global_settings");
    resolve(api.destroy_global_settings, "wkhtmltopdf_destroy_global_settings");
    resolve(api.create_object_settings, "wkhtmltopdf_create_object_settings");
    resolve(api.destroy_object_settings, "wkhtmltopdf_destroy_object_settings");
    resolve(api.set_global_setting, "wkhtmltopdf_set_global_setting");
    resolve(api.get_global_setting, "wkhtmltopdf_get_global_setting");
    resolve(api.set_object_setting, "wkhtmltopdf_set_object_setting");
    resolve(api.get_object_setting, "wkhtmltopdf_get_object_setting");
    resolve(api.create_converter, "wkhtmltopdf_create_converter");
    resolve(api.destroy_converter, "wkhtmltopdf_destroy_converter");
    resolve(api.set_warning_callback, "wkhtmltopdf_set_warning_callback");
    resolve(api.set_error_callback, "wkhtmltopdf_set_error_callback");
    resolve(api.set_phase_changed_callback, "wkhtmltopdf_set_phase_changed_callback");
    resolve(api.set_progress_changed_callback, "wkhtmltopdf_set_progress_changed_callback");
    resolve(api.set_finished_callback, "wkhtmltopdf_set_finished_callback");
    resolve(api.convert, "wkhtmltopdf_convert");
    resolve(api.add_object, "wkhtmltopdf_add_object");
    resolve(api.current_phase, "wkhtmltopdf_current_phase");
    resolve(api.phase_count, "wkhtmltopdf_phase_count");
    resolve(api.phase_description, "wkhtmltopdf_phase_description");
    resolve(api.progress_string, "wkhtmltopdf_progress_string");
    resolve(api.http_error_code, "wkhtmltopdf_http_error_code");
    resolve(api.get_output, "wkhtmltopdf_get_output");
    if (!all) {
        ::dlclose(module);
        return false;
    }
    // The globals are set only after every name was found, so a failed load leaves them as they
    // were and a later call tries again.
    g_module = module;
    g_api = api;
    return true;
}

// Converters must be destroyed before this, because their destructor calls through the table,
// whose pointers are null afterwards. Without a loaded module it does no harm, and a later load
// starts afresh.
void UnloadWkHtmlToX() {
    std::lock_guard lock(g_lock);
    if (g_module) ::dlclose(g_module);
    g_module = nullptr;
    g_api = {};
}

const TWkHtmlToXApi& Api() { return g_api; }

}  // namespace Zel::WkHtmlToX
