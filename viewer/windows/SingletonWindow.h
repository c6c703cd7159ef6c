#pragma once

#include <QApplication>
#include <QObject>
#include <QWidget>

// The one-instance accessor of the library's panes: GetInstance makes the object on first call
// (its window with the active window as parent; at start-up there is none) and returns the same
// object afterwards. ReleaseInstance destroys it and clears the class-wide pointer.
template <class T>
class CSingletonWindow {
public:
    static T* GetInstance()
    {
        if (!s_pInstance) {
            s_pInstance = new T(QApplication::activeWindow());
            // A parent that deletes the pane must not leave a dangling instance behind.
            QObject::connect(s_pInstance, &QObject::destroyed, [] { s_pInstance = nullptr; });
        }
        return s_pInstance;
    }
    static T* Instance() { return s_pInstance; }
    static void ReleaseInstance()
    {
        T* p = s_pInstance;
        s_pInstance = nullptr;
        delete p;
    }

protected:
    inline static T* s_pInstance = nullptr;
};
