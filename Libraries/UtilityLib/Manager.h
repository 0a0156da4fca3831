#pragma once
// The manager pattern: one shared instance per class, reached through its module's
// instance variable, reference-counted in 8 bits.
#include <QString>
#include <cstdint>
#include <new>

class TBaseManager {
public:
    TBaseManager() = default;
    TBaseManager(const TBaseManager&) = delete;
    TBaseManager& operator=(const TBaseManager&) = delete;
    virtual ~TBaseManager() = default;

    const QString& UnitFileName() const { return FUnitFileName; }

protected:
    // Stores the class name and announces it to the unit registry (when it exists).
    void RegisterUnitFileName(const QString& aClassName);

    QString FUnitFileName;
};

template <class T>
class TManager : public TBaseManager {
public:
    // Returns the existing instance or makes it; counts the reference either way.
    static T* Create()
    {
        if (!sInstance) {
            // The slot holds the object before its constructor runs, so a manager
            // that registers itself during construction already finds itself.
            void* memory = ::operator new(sizeof(T));
            sInstance = static_cast<T*>(memory);
            try {
                new (memory) T();
            } catch (...) {
                sInstance = nullptr;
                ::operator delete(memory);
                throw;
            }
        }
        ++sRefCount;
        return sInstance;
    }
    static uint8_t RefCount() { return sRefCount; }
    static T* Instance() { return sInstance; }

    // Releases what the manager owns, then drops one reference; the last one deletes it.
    void Free()
    {
        ReleaseOwned();
        if (sInstance != this)
            return;
        if (--sRefCount == 0) {
            sInstance = nullptr;
            delete static_cast<T*>(this);
        }
    }

protected:
    virtual void ReleaseOwned() {}

private:
    static inline T* sInstance = nullptr;
    static inline uint8_t sRefCount = 0;
};
