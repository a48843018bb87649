// TVuridArIO::LoadFromURL: the download into memory and the load by content.

#include "imageio/ieurl.h"
#include "imageio/vuridario.h"

void TVuridArIO::LoadFromURL(const WideString& url) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartURL(*this, &TVuridArIO::LoadFromURL, url);
        return;
    }
    // A flag left over from an earlier failure must not stop this download.
    AbortFlag = false;
    TMemoryStream stream;
    if (!IEURLDownload(url, stream, URLProxyServer, &AbortFlag, this, ProgressHook, URLProxyPassword,
                       URLProxyUser)) {
        AbortFlag = true;
        DoFinishWork();
        return;
    }
    stream.SetPosition(0);
    LoadFromStream(stream);
}
