// FrameSite: the container the web-browser control of an HtmlWindow lives
// in. Eleven small interface objects share the site's identity and
// reference count; the control reaches them through QueryInterface.
#pragma once

#include <ocidl.h>

class HtmlWindow;

// the site for a host, reference count 1; null host: answers without one
IUnknown* NewFrameSite(HtmlWindow* htmlWindow);
