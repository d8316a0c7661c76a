// CTVKResNotifier<Type>: a plug-in-wide notifier of one resource type that
// hands the id of every record the local store replaced (a modification) to
// the plug-in, which fetches the full record where it may wait. The store
// calls it on its pushed-message thread, which carries every plug-in's
// pushes: the handler must only copy and post, never ask the master there.
// A deletion reaches the delete handler, when one is set, with the deleted
// record (one more reference to it), under the same rule: copy and post.
// Additions and moves are the panes' notifiers' business.
//
// The handler is set and cleared on the GUI thread while the notifier is
// not registered (before RegisterLocalResourceINotifier, after
// UnRegisterLocalResourceINotifier, which waits for calls in progress).
#pragma once

#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include <functional>
#include <memory>
#include <string>

namespace pluginkit {

template <int Type> class CTVKResNotifier : public CIResourceNotifier {
public:
    using ModifyHandler = std::function<void(const std::wstring &id)>;
    using DeleteHandler = std::function<void(const std::shared_ptr<TVK_RESOURCE> &record)>;

    void SetModifyHandler(ModifyHandler handler) { m_onModify = std::move(handler); }
    void SetDeleteHandler(DeleteHandler handler) { m_onDelete = std::move(handler); }

    void OnDelete(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record) override
    {
        if (record && m_onDelete)
            m_onDelete(record);
    }
    void OnMove(const std::wstring &, const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &) override {}
    void OnModify(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record) override
    {
        if (record && m_onModify)
            m_onModify(record->oid);
    }
    void OnAdd(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &) override {}
    TVK_RES_TYPE GetResourceType() override { return Type; }

private:
    ModifyHandler m_onModify;
    DeleteHandler m_onDelete;
};

} // namespace pluginkit
