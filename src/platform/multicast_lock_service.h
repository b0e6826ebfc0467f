#pragma once

namespace vexo {

// Android filters multicast datagrams to save power unless an application holds a multicast
// lock; while it is held, the discovery group's datagrams reach the program.
class MulticastLockService {
  public:
    virtual ~MulticastLockService() = default;
    virtual void acquire() = 0;
    virtual void release() = 0;
    virtual bool isHeld() const = 0;
};

}  // namespace vexo
