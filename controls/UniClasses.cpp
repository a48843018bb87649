// UTF-16 file stream and component companions.
#include "UniClasses.h"

#include <cerrno>
#include <cstdint>

#include "UniSysUtils.h"

// The stream opens the full path, so that an error names the file exactly.
TUniFileStream::TUniFileStream(const WideString& fileName, uint16_t mode)
    : TFileStream([&] {
          // The checks run inside the base initializer, so an invalid call raises before the base
          // stream opens anything.
          const WideString fullName = WideExpandName(fileName);
          // The low two bits (access) must be 0 to 2 and the share bits at most 0x40: mode 0x42
          // passes, mode 0x03 fails with EINVAL.
          const bool validMode = mode == fmCreate || ((mode & 3) != 3 && (mode & 0xF0) <= 0x40);
          // An empty name reports ENOENT and a bad mode EINVAL. fmCreate raises the create error
          // and any other mode the open error, both naming the full path.
          if (fileName.empty() || !validMode) {
              const std::string reason = WideToUtf8(WideSysErrorText(fileName.empty() ? ENOENT : EINVAL));
              if (mode == fmCreate)
                  throw EFCreateError(Format(SFCreateErrorEx, WideToUtf8(fullName), reason));
              throw EFOpenError(Format(SFOpenErrorEx, WideToUtf8(fullName), reason));
          }
          return WideToUtf8(fullName);
      }(), mode) {}

// ---------------------------------------------------------------------------------------------
// Companions

TWideComponentHelper::TWideComponentHelper(TComponent* owner) : TComponent(nullptr) {
    (void)owner;
    // Always throws, so a companion can only come from CreateHelper.
    throw EUniInternalError(SHelperCreateError);
}

TWideComponentHelper::TWideComponentHelper(TCreateKey, TComponent* component)
    : TComponent(nullptr), component_(component) {}

void TWideComponentHelper::Attach(std::unique_ptr<TWideComponentHelper> self, TComponentHelperList& list) {
    int index = 0;
    // A component has at most one companion per list. The check comes before list_ is set or a
    // notification is registered.
    if (FindComponentHelperIndex(list, component_, index))
        throw EUniInternalError("UNI Internal Error: the component already has a companion in this list.");
    list_ = &list;
    // Free notification lets Notification remove the companion when its component is destroyed.
    if (component_) component_->FreeNotification(this);
    // Inserting at the bisection index keeps the list sorted by component identity.
    list.Insert(index, std::move(self));
}

void TWideComponentHelper::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Only the removal of this companion's own component matters, and only once.
    if (operation != TOperation::opRemove || component != component_ || !component_) return;
    component_ = nullptr;
    // The list drops the companion now; nothing of this object may be touched afterwards.
    TComponentHelperList* list = list_;
    const int index = list ? list->IndexOf(this) : -1;
    if (index < 0) return;
    // An owning list destroys the companion; otherwise it is extracted and released without being
    // destroyed.
    if (list->OwnsObjects())
        list->Delete(index);
    else
        list->Extract(index).release();
}

bool FindComponentHelperIndex(const TComponentHelperList& list, const TComponent* component, int& index) {
    // Components are ordered by their address taken as an integer; a null component has key 0.
    const auto key = reinterpret_cast<intptr_t>(component);
    bool found = false;
    int low = 0, high = list.Count() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const auto current = reinterpret_cast<intptr_t>(list[mid]->Component());
        if (current < key) {
            low = mid + 1;
        } else {
            high = mid - 1;
            // A match ends the loop at once, because high falls below mid and low becomes mid.
            // With companions for components at 10, 20 and 30, key 20 gives index 1 and true. Key
            // 25 ends with low 2, the insertion place, and false.
            if (current == key) {
                found = true;
                low = mid;
            }
        }
    }
    index = low;
    return found;
}

TWideComponentHelper* FindComponentHelper(const TComponentHelperList& list, const TComponent* component) {
    int index = 0;
    return FindComponentHelperIndex(list, component, index) ? list[index] : nullptr;
}
