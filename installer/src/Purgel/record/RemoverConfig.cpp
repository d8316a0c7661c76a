/*
 * Fills the remover's settings from a JSON document embedded in the program and keeps them for the
 * life of the process. TheRemoverConfig loads the bytes and ParseRemoverConfig converts them in
 * three independent sections: product, window titles and commands. Each failure leaves a trace
 * line and default values, and callers get no other sign of it. Texts are stored as written, so
 * any "%name%" in them is still to be expanded by whoever uses them.
 */
#include "record/InstallRecord.h"

#include "Text.h"
#include "Trace.h"

#include <json/json.h>

#include <QFile>

#include <memory>

namespace purgel {

namespace {

std::wstring ConfigText(const Json::Value &value) { return WideFromUtf8(value.asString()); }

// Catches only the JSON library's exceptions. Values assigned before the throw are kept and the
// next section still runs.
template <typename Read> void ConfigSection(Read read)
{
    try {
        read();
    } catch (const Json::Exception &error) {
        DebugTrace("uninstaller config json parse exception: %s\n", error.what());
    }
}

} // namespace

RemoverConfig ParseRemoverConfig(std::string_view json)
{
    RemoverConfig config;
    Json::Value root;
    std::string errors;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors)) {
        DebugTrace("uninstaller config json parse failed: %s\n", errors);
        return config;
    }
    // There is no check that the root is an object: on an array each of the three sections throws
    // and is traced, and the result is an empty configuration.
    ConfigSection([&] {
        config.productName = ConfigText(root["core"]["product_name"]);
        config.setupVersion = ConfigText(root["core"]["setup_version"]);
    });
    // The titles are read in order, so a progress title that cannot be converted leaves the option
    // title set but the finish title empty.
    ConfigSection([&] {
        if (!root.isMember("ui"))
            return;
        const Json::Value &ui = root["ui"];
        if (ui.isMember("option_dialog"))
            config.optionTitle = ConfigText(ui["option_dialog"]["title"]);
        if (ui.isMember("progress_dialog"))
            config.progressTitle = ConfigText(ui["progress_dialog"]["title"]);
        if (ui.isMember("finish_dialog"))
            config.finishTitle = ConfigText(ui["finish_dialog"]["title"]);
    });
    ConfigSection([&] {
        const Json::Value &executors = root["executor"];
        if (!executors.isArray())
            return;
        for (const Json::Value &e : executors) {
            ExecutorEntry entry;
            entry.cmd = ConfigText(e["cmd"]);
            entry.workingDir = ConfigText(e["working_dir"]);
            entry.parameter = ConfigText(e["parameter"]);
            entry.waitExit = e["wait_exit"].asBool();
            // Reached only when all four values are converted, so a bad entry is never stored in
            // part; it does end the loop, keeping just the entries before it. The list keeps the
            // document's order.
            config.executors.push_back(std::move(entry));
        }
    });
    return config;
}

const RemoverConfig &TheRemoverConfig()
{
    // The lambda runs once, on the first call. A failed load is kept as well: later calls return
    // the same empty settings and do not try again.
    static const RemoverConfig config = [] {
        QFile resource(QString::fromLatin1(kRemoverConfigResource));
        if (!resource.exists()) {
            DebugTrace("load json resource failed(FindResource), GLE: %d\n", 0);
            return RemoverConfig{};
        }
        if (!resource.open(QIODevice::ReadOnly)) {
            DebugTrace("load json resource failed(LoadResource), GLE: %d\n", 0);
            return RemoverConfig{};
        }
        const QByteArray bytes = resource.readAll();
        if (bytes.isEmpty()) {
            DebugTrace("load json resource failed(LockResource), GLE: %d\n", 0);
            return RemoverConfig{};
        }
        // The view points into bytes, which lives until the parse returns; the settings hold their
        // own converted texts.
        return ParseRemoverConfig(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }();
    return config;
}

} // namespace purgel
