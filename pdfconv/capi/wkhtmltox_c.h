/*
 * Declares the C functions through which settings are filled, a converter is created and run, and
 * its output is fetched. The bindings take their function pointer types from these declarations
 * and find the functions by name at run time, so a changed signature here changes how the loaded
 * library is called. C linkage keeps the names unmangled, as that lookup needs.
 */
#pragma once
// The C interface of the HTML-to-PDF rendering library, with the signatures the
// library publishes. Our shim library implements it (see wkhtmltox_shim.cpp).
#ifdef __cplusplus
extern "C" {
#endif

// The structs are never defined here, so callers can hold only pointers to them and must get those
// from the create functions.
struct wkhtmltopdf_global_settings;
struct wkhtmltopdf_object_settings;
struct wkhtmltopdf_converter;
typedef struct wkhtmltopdf_global_settings wkhtmltopdf_global_settings;
typedef struct wkhtmltopdf_object_settings wkhtmltopdf_object_settings;
typedef struct wkhtmltopdf_converter wkhtmltopdf_converter;

// No callback has a user data argument. The converter handle is the only link back to the caller's
// object, which is why the C++ side keeps a registry.
typedef void (*wkhtmltopdf_str_callback)(wkhtmltopdf_converter* converter, const char* str);
typedef void (*wkhtmltopdf_int_callback)(wkhtmltopdf_converter* converter, const int val);
typedef void (*wkhtmltopdf_void_callback)(wkhtmltopdf_converter* converter);

int wkhtmltopdf_init(int use_graphics);
int wkhtmltopdf_deinit(void);
int wkhtmltopdf_extended_qt(void);
const char* wkhtmltopdf_version(void);
wkhtmltopdf_global_settings* wkhtmltopdf_create_global_settings(void);
void wkhtmltopdf_destroy_global_settings(wkhtmltopdf_global_settings*);
wkhtmltopdf_object_settings* wkhtmltopdf_create_object_settings(void);
void wkhtmltopdf_destroy_object_settings(wkhtmltopdf_object_settings*);
int wkhtmltopdf_set_global_setting(wkhtmltopdf_global_settings* settings, const char* name, const char* value);
// vs is the size of the value buffer in bytes; the wrappers pass 1024.
int wkhtmltopdf_get_global_setting(wkhtmltopdf_global_settings* settings, const char* name, char* value, int vs);
int wkhtmltopdf_set_object_setting(wkhtmltopdf_object_settings* settings, const char* name, const char* value);
int wkhtmltopdf_get_object_setting(wkhtmltopdf_object_settings* settings, const char* name, char* value, int vs);
wkhtmltopdf_converter* wkhtmltopdf_create_converter(wkhtmltopdf_global_settings* settings);
void wkhtmltopdf_destroy_converter(wkhtmltopdf_converter* converter);
void wkhtmltopdf_set_warning_callback(wkhtmltopdf_converter* converter, wkhtmltopdf_str_callback cb);
void wkhtmltopdf_set_error_callback(wkhtmltopdf_converter* converter, wkhtmltopdf_str_callback cb);
void wkhtmltopdf_set_phase_changed_callback(wkhtmltopdf_converter* converter, wkhtmltopdf_void_callback cb);
void wkhtmltopdf_set_progress_changed_callback(wkhtmltopdf_converter* converter, wkhtmltopdf_int_callback cb);
void wkhtmltopdf_set_finished_callback(wkhtmltopdf_converter* converter, wkhtmltopdf_int_callback cb);
// Returns 0 on failure, which the C++ wrapper turns into an exception.
int wkhtmltopdf_convert(wkhtmltopdf_converter* converter);
void wkhtmltopdf_add_object(wkhtmltopdf_converter* converter, wkhtmltopdf_object_settings* setting, const char* data);
int wkhtmltopdf_current_phase(wkhtmltopdf_converter* converter);
int wkhtmltopdf_phase_count(wkhtmltopdf_converter* converter);
const char* wkhtmltopdf_phase_description(wkhtmltopdf_converter* converter, int phase);
const char* wkhtmltopdf_progress_string(wkhtmltopdf_converter* converter);
int wkhtmltopdf_http_error_code(wkhtmltopdf_converter* converter);
// Returns the length and points *data at the bytes. The caller supplies no buffer, so the wrapper
// copies them into its own vector.
long wkhtmltopdf_get_output(wkhtmltopdf_converter* converter, const unsigned char** data);

#ifdef __cplusplus
}
#endif
