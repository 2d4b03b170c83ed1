/*
 * Wraps the C interface in objects: the factory loads and initialises the library, then creates
 * settings and converters that hold the library's handles. A conversion goes from settings to
 * converter, through AddObject and Convert, to the output. Library callbacks carry just a
 * converter handle, so a registry of live converters leads them back to the object and its event
 * handlers. The initialised flag and its thread are shared by the whole process, and DeInit must
 * run on the thread that ran Init.
 */
#include "pdfconv/WkHtmlToX.Classes.h"

#include <algorithm>
#include <mutex>

#include "pdfconv/WkHtmlToX.Bindings.h"

namespace Zel::WkHtmlToX {

namespace {

bool g_initialised = false;
std::thread::id g_initThread;

class TWkGlobalSettings final : public IWkGlobalSettings {
public:
    wkhtmltopdf_global_settings* handle = Api().create_global_settings();
    void SetValue(const std::string& name, const std::string& value) override {
        Api().set_global_setting(handle, name.c_str(), value.c_str());
    }
    // The buffer starts zeroed, so the result is an empty string when the library writes nothing.
    // The size passed limits a value to what fits in 1024 bytes.
    std::string GetValue(const std::string& name) override {
        char buf[1024] = {};
        Api().get_global_setting(handle, name.c_str(), buf, sizeof buf);
        return buf;
    }
};

class TWkObjectSettings final : public IWkObjectSettings {
public:
    wkhtmltopdf_object_settings* handle = Api().create_object_settings();
    void SetValue(const std::string& name, const std::string& value) override {
        Api().set_object_setting(handle, name.c_str(), value.c_str());
    }
    std::string GetValue(const std::string& name) override {
        char buf[1024] = {};
        Api().get_object_setting(handle, name.c_str(), buf, sizeof buf);
        return buf;
    }
};

class TWkConverter;
std::mutex g_convertersLock;
// Plain pointers, so that being listed does not keep a converter alive; constructor and destructor
// add and remove the entry under the lock.
std::vector<TWkConverter*> g_converters;

class TWkConverter final : public IWkConverter, public std::enable_shared_from_this<TWkConverter> {
public:
    explicit TWkConverter(std::shared_ptr<TWkGlobalSettings> settings)
        : FGlobalSettings(std::move(settings)), handle(Api().create_converter(FGlobalSettings->handle)) {
        std::lock_guard lock(g_convertersLock);
        g_converters.push_back(this);
    }
    ~TWkConverter() override {
        {
            std::lock_guard lock(g_convertersLock);
            // Leaves the registry before the handle is destroyed, so Find cannot match a stale
            // entry if the library later reuses the same address.
            g_converters.erase(std::remove(g_converters.begin(), g_converters.end(), this), g_converters.end());
        }
        Api().destroy_converter(handle);
    }

    // Returns a shared pointer, which keeps the converter alive while its handler runs. This needs
    // converters to be owned by a shared_ptr, as CreateConverter makes them.
    static std::shared_ptr<TWkConverter> Find(wkhtmltopdf_converter* h) {
        std::lock_guard lock(g_convertersLock);
        for (auto* c : g_converters)
            if (c->handle == h) return c->shared_from_this();
        throw EWkHtmlToXError("Converter not found");
    }

    // The callbacks are lambdas without captures, since the C interface takes plain function
    // pointers; each one finds its object by handle. Handlers are looked up when the event fires,
    // so they can be assigned at any time before it, and an unset one is skipped. A null message
    // becomes an empty string.
    void Convert() override {
        Api().set_progress_changed_callback(handle, [](wkhtmltopdf_converter* h, const int v) {
            auto c = Find(h);
            if (c->OnProgressChanged) c->OnProgressChanged(c, v);
        });
        Api().set_warning_callback(handle, [](wkhtmltopdf_converter* h, const char* s) {
            auto c = Find(h);
            if (c->OnWarning) c->OnWarning(c, s ? s : "");
        });
        Api().set_error_callback(handle, [](wkhtmltopdf_converter* h, const char* s) {
            auto c = Find(h);
            if (c->OnError) c->OnError(c, s ? s : "");
        });
        Api().set_finished_callback(handle, [](wkhtmltopdf_converter* h, const int v) {
            auto c = Find(h);
            if (c->OnFinished) c->OnFinished(c, v == 1);
        });
        Api().set_phase_changed_callback(handle, [](wkhtmltopdf_converter* h) {
            auto c = Find(h);
            if (c->OnPhaseChanged) c->OnPhaseChanged(c, Api().current_phase(h));
        });
        // Zero means failure. EConvertError is not an EWkHtmlToXError, so a catch for the latter
        // does not see this one, though it does see the failure raised by GetOutput.
        if (Api().convert(handle) == 0) throw EConvertError("Conversion failed");
    }

    void AddObject(const IWkObjectSettingsPtr& settings) override {
        // Null data means there is no HTML text in memory: the source is the "page" setting, as
        // GeneratePdf sets it.
        Api().add_object(handle, Handle(settings), nullptr);
    }
    void AddObject(const IWkObjectSettingsPtr& settings, const std::string& html) override {
        Api().add_object(handle, Handle(settings), html.c_str());
    }
    // Copies the bytes, so the result outlives the converter. A length of zero counts as failure,
    // just like a negative one.
    std::vector<std::uint8_t> GetOutput() override {
        const unsigned char* data = nullptr;
        long len = Api().get_output(handle, &data);
        if (len < 1) throw EWkHtmlConvertError("Conversion failed");
        return std::vector<std::uint8_t>(data, data + len);
    }
    void GetOutput(std::ostream& stream) override {
        auto bytes = GetOutput();
        stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    int CurrentPhase() override { return Api().current_phase(handle); }
    std::string GetPhaseDescription(int phase) override {
        const char* s = Api().phase_description(handle, phase);
        return s ? s : "";
    }

private:
    // A null pointer fails the cast as well and raises the same exception as a foreign
    // implementation.
    static wkhtmltopdf_object_settings* Handle(const IWkObjectSettingsPtr& settings) {
        auto* s = dynamic_cast<TWkObjectSettings*>(settings.get());
        if (!s) throw ZelXDK::SysUtils::Exception("Invalid object setting implementation");
        return s->handle;
    }
    // Must stay declared before handle: members are initialised in this order, and the handle is
    // created from these settings.
    std::shared_ptr<TWkGlobalSettings> FGlobalSettings;
    wkhtmltopdf_converter* handle;
};

class TWkHtmlToXFactory final : public IWkHtmlToPdf {
public:
    TWkHtmlToXFactory() {
        if (!LoadWkHtmlToX()) throw EWkHtmlToXError("Load library error (WkHtmlToX)");
        Init();
    }
    // An exception leaving a destructor would end the process, so the wrong-thread error from
    // DeInit is swallowed. The library then stays marked as initialised, and a later factory skips
    // Init.
    ~TWkHtmlToXFactory() override {
        try {
            DeInit();
        } catch (...) {
        }
    }
    void Init() override {
        if (g_initialised) return;
        Api().init(0);
        g_initialised = true;
        g_initThread = std::this_thread::get_id();
    }
    // Does nothing when already shut down, which lets an explicit call be followed by the
    // destructor's.
    void DeInit() override {
        if (!g_initialised) return;
        if (std::this_thread::get_id() != g_initThread)
            throw EWkHtmlToXError("Init and DeInit must be called in the same thread");
        Api().deinit();
        g_initialised = false;
    }
    IWkGlobalSettingsPtr CreateGlobalSettings() override { return std::make_shared<TWkGlobalSettings>(); }
    IWkObjectSettingsPtr CreateObjectSettings() override { return std::make_shared<TWkObjectSettings>(); }
    IWkConverterPtr CreateConverter(const IWkGlobalSettingsPtr& globalSettings) override {
        auto s = std::dynamic_pointer_cast<TWkGlobalSettings>(globalSettings);
        if (!s) throw ZelXDK::SysUtils::Exception("Invalid global setting implementation");
        return std::make_shared<TWkConverter>(std::move(s));
    }
    std::string GetVersion() override { return Api().version(); }
};

std::mutex g_factoryLock;
IWkHtmlToPdfPtr g_factory;

}  // namespace

// The lock makes simultaneous first callers share one factory. If the constructor throws,
// g_factory stays empty and the next call tries again.
IWkHtmlToPdfPtr WkHtmlToPdf() {
    std::lock_guard lock(g_factoryLock);
    if (!g_factory) g_factory = std::make_shared<TWkHtmlToXFactory>();
    return g_factory;
}

// Callers that still hold the pointer keep the factory alive; its DeInit then runs on whichever
// thread lets go last.
void ReleaseWkHtmlToPdf() {
    std::lock_guard lock(g_factoryLock);
    g_factory.reset();
}

}  // namespace Zel::WkHtmlToX
