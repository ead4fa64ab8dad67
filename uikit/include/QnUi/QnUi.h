// Everything a program of the system uses from the kit.
#pragma once

#include <QnUi/ContextMenu.h>
#include <QnUi/Control.h>
#include <QnUi/Controls.h>
#include <QnUi/Image.h>
#include <QnUi/Resources.h>
#include <QnUi/Types.h>
#include <QnUi/WebBrowser.h>
#include <QnUi/Window.h>
