// Record-level entry point of the description-file codec (see
// ResourceDescFile.h): which model and which map a record encodes with.
#include <QSV_ResourceRecords/ResourceDescFile.h>

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/XMLDescribleFile.h>

int EncodeResourceByXMLDescFile(const std::shared_ptr<TVK_RESOURCE> &resource, std::vector<unsigned char> &block)
{
    if (!resource)
        return -1;
    switch (resource->type) {
    case RT_SIGNAL:
        // Only the full signal record carries the parameter map.
        if (auto *s = dynamic_cast<const SIGNAL_RESOURCE *>(resource.get()))
            return EncodeParamsByXMLDescFile(s->model, s->extra, block);
        return 0;
    case RT_PROCESSOR:
        // Processors take their parameters in the encoder box's layout,
        // whatever model they are.
        if (auto *p = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(resource.get()))
            return EncodeParamsByXMLDescFile(MORAVIK_KOPA_END_BOX, p->extra, block);
        return 0;
    default:
        if (auto *d = dynamic_cast<const TVK_DEVICE_RESOURCE *>(resource.get()))
            return EncodeParamsByXMLDescFile(d->model, d->extra, block);
        return 0;
    }
}
