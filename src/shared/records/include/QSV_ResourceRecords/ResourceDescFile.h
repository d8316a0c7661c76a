// Binary parameter blocks of resource records: picks the model name and the
// parameter map out of a record and hands them to the vocabulary's
// description-file codec (QSV_CommonHelper/XMLDescribleFile.h), which reads
// the block's layout from the model's description file. Lives with the
// records because the vocabulary library does not know the record classes.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <memory>
#include <vector>

// Appends the record's parameter block to `block`.
// - null record: -1;
// - a signal (RT_SIGNAL, full SIGNAL_RESOURCE): its model and "extra" map;
// - a processor (RT_PROCESSOR, a processor record): the encoder-box model
//   MORAVIK_KOPA_END_BOX, whatever the processor's own model, and its
//   "extra" map;
// - any other TVK_DEVICE_RESOURCE: its model and "extra" map;
// - anything else (also a record whose type code does not match its class):
//   0, nothing appended.
// Otherwise the codec's result: 0 success, 5 no description for the model.
PLEXA_API int EncodeResourceByXMLDescFile(const std::shared_ptr<TVK_RESOURCE> &resource,
                                          std::vector<unsigned char> &block);
