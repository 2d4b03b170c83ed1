#pragma once
// Loading of the rendering library: the 27 entry points of its C interface,
// resolved by name from "libwkhtmltox.so" in the program's folder (then the
// system's search path), all or nothing.
#include <string>

#include "pdfconv/capi/wkhtmltox_c.h"

namespace Zel::WkHtmlToX {

struct TWkHtmlToXApi {
    decltype(&wkhtmltopdf_init) init;
    decltype(&wkhtmltopdf_deinit) deinit;
    decltype(&wkhtmltopdf_extended_qt) extended_qt;
    decltype(&wkhtmltopdf_version) version;
    decltype(&wkhtmltopdf_create_global_settings) create_global_settings;
    decltype(&wkhtmltopdf_destroy_global_settings) destroy_global_settings;
    decltype(&wkhtmltopdf_create_object_settings) create_object_settings;
    decltype(&wkhtmltopdf_destroy_object_settings) destroy_object_settings;
    decltype(&wkhtmltopdf_set_global_setting) set_global_setting;
    decltype(&wkhtmltopdf_get_global_setting) get_global_setting;
    decltype(&wkhtmltopdf_set_object_setting) set_object_setting;
    decltype(&wkhtmltopdf_get_object_setting) get_object_setting;
    decltype(&wkhtmltopdf_create_converter) create_converter;
    decltype(&wkhtmltopdf_destroy_converter) destroy_converter;
    decltype(&wkhtmltopdf_set_warning_callback) set_warning_callback;
    decltype(&wkhtmltopdf_set_error_callback) set_error_callback;
    decltype(&wkhtmltopdf_set_phase_changed_callback) set_phase_changed_callback;
    decltype(&wkhtmltopdf_set_progress_changed_callback) set_progress_changed_callback;
    decltype(&wkhtmltopdf_set_finished_callback) set_finished_callback;
    decltype(&wkhtmltopdf_convert) convert;
    decltype(&wkhtmltopdf_add_object) add_object;
    decltype(&wkhtmltopdf_current_phase) current_phase;
    decltype(&wkhtmltopdf_phase_count) phase_count;
    decltype(&wkhtmltopdf_phase_description) phase_description;
    decltype(&wkhtmltopdf_progress_string) progress_string;
    decltype(&wkhtmltopdf_http_error_code) http_error_code;
    decltype(&wkhtmltopdf_get_output) get_output;
};

// True when the library is loaded (now or before) with every entry point.
bool LoadWkHtmlToX();
void UnloadWkHtmlToX();
// The entry points; valid only after LoadWkHtmlToX returned true.
const TWkHtmlToXApi& Api();
// Folder searched first (default: the running program's folder).
void SetLibraryFolder(const std::string& folder);

}  // namespace Zel::WkHtmlToX
