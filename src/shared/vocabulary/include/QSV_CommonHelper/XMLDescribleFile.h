// Device description files and the binary parameter codec.
//
// Devices of some models take their settings as one binary block whose layout
// is described by an XML file "<folder>/<model>.xml" (folder: "ProcessorProtocol/
// pyrn/" beside the executable; a model "$ABC" reads "ABC.xml"). The define
// window's "data" list gives the parameters of the block in order, each field
// exactly its record's width; numbers and UUIDs use the define window's byte
// order both ways. Parsed descriptions are cached by path and by signal type
// ("signal_type" of the file, never the one asked for) and shared read-only.
//
// Results: 0 success, 5 no description (empty model, no file, missing
// "signal_type" for decoding), kDescBlockTruncated when a field runs past the
// end of the block (decoding stops there; the fields before it are kept).
// Any thread may call; the cache has one reader-writer lock.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
}

using ParamMap = std::map<std::wstring, std::wstring>;

constexpr int kDescBlockTruncated = 13;
// The widest field a description may give a parameter (its block is sent as
// one device parameter record); a wider "paramCharNum" is cut to this.
constexpr std::uint32_t kDescMaxFieldBytes = 65536;

class PLEXA_API CXMLDescribleFile {
public:
    struct _tagIPVIDEO_XML_WINDOW_INFO {
        std::wstring title;
        std::vector<std::uint32_t> elements;
        std::vector<std::uint32_t> data;
        bool littleEndian = false;
    };
    struct _tagIPVIDEO_XML_PARAM_INFO {
        std::int32_t width = 0;
        std::wstring name;
        std::int32_t rawType = 0;
        std::map<std::wstring, std::wstring> attributes; // "oid", "type", "max", "min", "default", "calc", ...
        std::map<std::wstring, std::wstring> options;    // display text -> number text
    };
    struct _tagIPVIDEO_XML_FILE_INFO {
        std::uint32_t signalType = 0;
        _tagIPVIDEO_XML_WINDOW_INFO defineWindow;
        _tagIPVIDEO_XML_WINDOW_INFO adjustWindow;
        _tagIPVIDEO_XML_WINDOW_INFO captionWindow;
        // Every window by its "win_type" as written (the three above included),
        // for readers that look a layout up by any window type.
        std::map<std::wstring, _tagIPVIDEO_XML_WINDOW_INFO> windows;
        std::map<std::uint32_t, _tagIPVIDEO_XML_PARAM_INFO> records;
    };
    using Description = std::shared_ptr<const _tagIPVIDEO_XML_FILE_INFO>;
    static constexpr std::uint32_t kNoSignalType = 0xFFFFFFFFu;

    static CXMLDescribleFile &GetInstance();

    // Parameter map -> block (appended to).
    int EncodeParams(const std::wstring &model, const ParamMap &params, std::vector<unsigned char> &block);
    // Block -> parameter map (added to; existing entries keep their values).
    int DecodeParams(const std::wstring &model, const std::vector<unsigned char> &block, ParamMap &params);
    // Block -> the parameter description document shown by property grids.
    int DecodeParamsXML(const std::wstring &model, const std::vector<unsigned char> &block, std::wstring &xml);
    // The values the description file itself carries (no cache, no "$" rule).
    void GetParamValues(const std::wstring &name, ParamMap &params);
    void ClearCache();

    int LoadDescribleFile(std::uint32_t signalType, const std::wstring &path, Description &out);
    int FindBySignalType(std::uint32_t signalType, const std::wstring &path, Description &out);
    virtual void ParseDescribleFile(const pugi::xml_document &doc, _tagIPVIDEO_XML_FILE_INFO &info);

    // The folder description files are read from (ends in "/"); tests and
    // tools may point it elsewhere.
    void SetDescriptionFolder(const std::wstring &folder);
    std::wstring DescriptionFolder() const;

    virtual ~CXMLDescribleFile();

private:
    CXMLDescribleFile();
    std::wstring fileForModel(const std::wstring &model) const;
    void store(const std::wstring &path, const Description &d);

    mutable std::shared_mutex m_lock;
    std::map<std::wstring, Description> m_byPath;
    std::map<std::uint32_t, Description> m_byType;
    std::wstring m_folder;
};

// Entry points by model name (the resource-record forms live with the records).
PLEXA_API int DeocodeResourceByXMLDescFile(const std::wstring &model, const std::vector<unsigned char> &block,
                                           ParamMap &params);
PLEXA_API int DeocodeResourceByXMLDescFileXML(const std::wstring &model, const std::vector<unsigned char> &block,
                                              std::wstring &xml);
PLEXA_API void GetIPVideoParamFromXML(const std::wstring &name, ParamMap &params);
// EncodeParams by model name: what the resource-record entry point
// (EncodeResourceByXMLDescFile) forwards to once it has picked the model.
PLEXA_API int EncodeParamsByXMLDescFile(const std::wstring &model, const ParamMap &params,
                                        std::vector<unsigned char> &block);
