// Downloads from a local HTTP and HTTPS server on 127.0.0.1 that the test starts: address
// splitting, images loaded through the component, redirects, error statuses, truncated and
// oversized bodies, stalls, the abort flag, progress and certificate checks.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "imageio/ieurl.h"
#include "imageio/vuridario.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::Bytes;
using testsupport::ReadFile;
using testsupport::Shell;
using testsupport::TempDir;
using testsupport::WriteFileText;

// Serves fixed answers by path; prints its port once listening. With a certificate and key it
// speaks TLS.
const char* const kServer = R"PY(
import http.server, socketserver, ssl, sys, time, urllib.parse
image = open(sys.argv[1], 'rb').read()
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a): pass
    def send(self, code, body, length=None, headers=()):
        self.send_response(code)
        for k, v in headers: self.send_header(k, v)
        self.send_header('Content-Length', str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        p = url.path
        if p == '/image.png': self.send(200, image)
        elif p == '/redirect': self.send(302, b'', headers=[('Location', '/image.png')])
        elif p == '/goto': self.send(302, b'', headers=[('Location', urllib.parse.unquote(url.query))])
        elif p == '/loop': self.send(302, b'', headers=[('Location', '/loop')])
        elif p == '/missing': self.send(404, image)
        elif p == '/truncated':
            self.send(200, image[:len(image)//2], length=len(image)); self.close_connection = True
        elif p == '/stall':
            self.send(200, b'', length=len(image)); time.sleep(30); self.close_connection = True
        elif p == '/big':
            body = image + bytes(200000 - len(image))
            self.send_response(200); self.send_header('Content-Length', str(len(body))); self.end_headers()
            for i in range(0, len(body), 20000):
                self.wfile.write(body[i:i+20000]); self.wfile.flush(); time.sleep(0.01)
        elif p == '/nolength':
            self.send_response(200); self.send_header('Connection', 'close'); self.end_headers()
            self.wfile.write(image); self.close_connection = True
        elif p == '/auth':
            if self.headers.get('Authorization') == 'Basic dXNlcjpwQHNz': self.send(200, image)
            else: self.send(401, b'no', headers=[('WWW-Authenticate', 'Basic realm="x"')])
        else: self.send(400, b'?')
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    def handle_error(self, request, address): pass
server = S(('127.0.0.1', 0), H)
if len(sys.argv) > 2:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); ctx.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// A minimal FTP server: user "me", password "secret", one file dir/image.png; passive transfers.
const char* const kFtpServer = R"PY(
import socket, sys
image = open(sys.argv[1], 'rb').read()
srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(4)
print(srv.getsockname()[1], flush=True)
while True:
    conn, _ = srv.accept()
    f = conn.makefile('rwb', buffering=0)
    def reply(text): f.write((text + '\r\n').encode())
    reply('220 ready')
    user, cwd, data = '', '/', None
    try:
        for line in f:
            cmd, _, arg = line.decode().strip().partition(' ')
            cmd = cmd.upper()
            if cmd == 'USER': user = arg; reply('331 password')
            elif cmd == 'PASS': reply('230 in' if (user, arg) == ('me', 'secret') else '530 no')
            elif cmd == 'PWD': reply('257 "/"')
            elif cmd == 'CWD': (reply('250 ok') if arg == 'dir' else reply('550 no')); cwd = '/dir' if arg == 'dir' else cwd
            elif cmd == 'TYPE': reply('200 ok')
            elif cmd in ('EPSV', 'PASV'):
                data = socket.socket(); data.bind(('127.0.0.1', 0)); data.listen(1)
                port = data.getsockname()[1]
                reply('229 (|||%d|)' % port if cmd == 'EPSV' else '227 (127,0,0,1,%d,%d)' % (port >> 8, port & 255))
            elif cmd == 'SIZE': reply('213 %d' % len(image) if (cwd, arg) == ('/dir', 'image.png') else '550 no')
            elif cmd == 'RETR':
                if (cwd, arg) != ('/dir', 'image.png') or data is None: reply('550 no'); continue
                reply('150 sending'); d, _ = data.accept(); d.sendall(image); d.close(); data.close(); data = None
                reply('226 done')
            elif cmd == 'QUIT': reply('221 bye'); break
            else: reply('502 no')
    except OSError: pass
    conn.close()
)PY";

// One server process, stopped with the fixture.
class LocalServer {
public:
    LocalServer(const std::string& script, const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            std::vector<const char*> argv{"python3", script.c_str()};
            for (const auto& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execvp("python3", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        if (fscanf(in, "%d", &port_) != 1) port_ = 0;
        fclose(in);
    }
    ~LocalServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

class URLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        WriteFileText(dir_->File("server.py"), kServer);
        WriteFileText(dir_->File("ftpserver.py"), kFtpServer);
        Shell("convert -size 7x5 xc:'#FF0000' PNG24:" + dir_->File("image.png"));
        // A self-signed certificate for 127.0.0.1, which also serves as the trusted authority.
        Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
              "-addext subjectAltName=IP:127.0.0.1 -keyout " + dir_->File("key.pem") + " -out " +
              dir_->File("cert.pem") + " 2>&1");
        // One for another host name, signed by the same key so that only the name is wrong.
        Shell("openssl req -x509 -new -key " + dir_->File("key.pem") + " -days 2 -subj /CN=other.example "
              "-addext subjectAltName=DNS:other.example -out " + dir_->File("other.pem") + " 2>&1");
        http_ = new LocalServer(dir_->File("server.py"), {dir_->File("image.png")});
        https_ = new LocalServer(dir_->File("server.py"),
                                 {dir_->File("image.png"), dir_->File("cert.pem"), dir_->File("key.pem")});
        ftp_ = new LocalServer(dir_->File("ftpserver.py"), {dir_->File("image.png")});
        otherName_ = new LocalServer(dir_->File("server.py"),
                                     {dir_->File("image.png"), dir_->File("other.pem"), dir_->File("key.pem")});
    }
    static void TearDownTestSuite() {
        delete http_;
        delete https_;
        delete ftp_;
        delete otherName_;
        delete dir_;
    }
    void SetUp() override {
        ASSERT_NE(http_->Port(), 0);
        ASSERT_NE(https_->Port(), 0);
        IEURLStallTimeout = 2;
        IEURLCertificateFile.clear();
    }
    void TearDown() override {
        IEURLStallTimeout = 60;
        IEURLCertificateFile.clear();
        IEURLMaxDownloadSize = int64_t{512} * 1024 * 1024;
    }
    static std::string Http(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(http_->Port()) + path;
    }
    static std::string Https(const std::string& path) {
        return "https://127.0.0.1:" + std::to_string(https_->Port()) + path;
    }
    static Bytes Image() { return ReadFile(dir_->File("image.png")); }
    static bool Download(const std::string& url, Bytes& bytes, bool* abortFlag = nullptr,
                         const TIEProgressEvent& progress = {}) {
        TMemoryStream stream;
        const bool ok = IEURLDownload(W(url), stream, u"", abortFlag, nullptr, progress, u"", u"");
        bytes.assign(static_cast<const uint8_t*>(stream.Memory()),
                     static_cast<const uint8_t*>(stream.Memory()) + stream.Size());
        return ok;
    }
    static TempDir* dir_;
    static LocalServer* http_;
    static LocalServer* https_;
    static LocalServer* ftp_;
    static LocalServer* otherName_;
};
TempDir* URLTest::dir_ = nullptr;
LocalServer* URLTest::http_ = nullptr;
LocalServer* URLTest::https_ = nullptr;
LocalServer* URLTest::ftp_ = nullptr;
LocalServer* URLTest::otherName_ = nullptr;

TEST(URLSplit, HostPortPathAndCredentials) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int32_t port;
        const char* path;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"http://example.org/a.png", true, "example.org", 80, "/a.png", "", ""},
        {"HTTPS://example.org:8443/x/y", true, "example.org", 8443, "/x/y", "", ""},
        {"https://example.org/x", true, "example.org", 443, "/x", "", ""},
        {"ftp://me:secret@files.example/dir/a.gif", true, "files.example", 21, "/dir/a.gif", "me", "secret"},
        {"http://example.org:abc/p", true, "example.org", 80, "/p", "", ""},
        {"http://u:p@w@host:81/p", true, "host", 81, "/p", "u", "p@w"},
        // "@" without user and password: refused, even with a port after the host
        {"http://user@host:8080/p", false, "", 0, "", "", ""},
        {"http://example.org", false, "", 0, "", "", ""},
        {"gopher://example.org/a", false, "", 0, "", "", ""},
        {"http:///a", false, "", 0, "", "", ""},
    };
    for (const Case& c : cases) {
        TIEURLParts parts;
        ASSERT_EQ(IEURLSplit(c.url, parts), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(parts.Host, c.host) << c.url;
        EXPECT_EQ(parts.Port, c.port) << c.url;
        EXPECT_EQ(parts.Path, c.path) << c.url;
        EXPECT_EQ(parts.User, c.user) << c.url;
        EXPECT_EQ(parts.Password, c.password) << c.url;
    }
}

TEST_F(URLTest, DownloadsWholeBodiesAndFollowsRedirects) {
    const char* const paths[] = {"/image.png", "/redirect", "/nolength"};
    for (const char* path : paths) {
        Bytes bytes;
        EXPECT_TRUE(Download(Http(path), bytes)) << path;
        EXPECT_EQ(bytes, Image()) << path;
    }
    Bytes bytes;
    EXPECT_TRUE(Download("http://user:p@ss@127.0.0.1:" + std::to_string(http_->Port()) + "/auth", bytes));
    EXPECT_EQ(bytes, Image());
}

TEST_F(URLTest, FailuresReturnFalse) {
    const std::string cases[] = {
        Http("/missing"),     // error status, even with an image as body
        Http("/truncated"),   // fewer bytes than announced
        Http("/loop"),        // endless redirects
        Http("/auth"),        // 401
        "http://127.0.0.1:1/image.png",   // nothing listens
        "http://127.0.0.1",               // no path: no network access at all
    };
    for (const std::string& url : cases) {
        Bytes bytes;
        EXPECT_FALSE(Download(url, bytes)) << url;
    }
}

TEST_F(URLTest, StalledTransferTimesOut) {
    // The server sends its headers and then nothing for 30 seconds; the stall timeout is 2.
    const auto start = std::chrono::steady_clock::now();
    Bytes bytes;
    EXPECT_FALSE(Download(Http("/stall"), bytes));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(URLTest, SizeCapStopsOversizedBodies) {
    IEURLMaxDownloadSize = 100000;
    Bytes bytes;
    EXPECT_FALSE(Download(Http("/big"), bytes));        // announced length above the cap
    IEURLMaxDownloadSize = 50;
    EXPECT_FALSE(Download(Http("/nolength"), bytes));   // no length: stopped while receiving
    EXPECT_LE(bytes.size(), 50u);
}

TEST_F(URLTest, ProgressRisesToHundredAndAbortStops) {
    std::vector<int32_t> reports;
    Bytes bytes;
    ASSERT_TRUE(Download(Http("/big"), bytes, nullptr, [&](TObject*, int32_t p) { reports.push_back(p); }));
    EXPECT_EQ(bytes.size(), 200000u);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 100);
    EXPECT_LT(reports.front(), 100);

    bool abort = false;
    reports.clear();
    EXPECT_FALSE(Download(Http("/big"), bytes, &abort, [&](TObject*, int32_t p) {
        reports.push_back(p);
        abort = true;
    }));
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_LT(bytes.size(), 200000u);
}

TEST_F(URLTest, HttpsChecksTheCertificate) {
    Bytes bytes;
    EXPECT_FALSE(Download(Https("/image.png"), bytes));   // self-signed: not trusted by the system
    IEURLCertificateFile = dir_->File("cert.pem");
    EXPECT_TRUE(Download(Https("/image.png"), bytes));
    EXPECT_EQ(bytes, Image());
    // Redirect from HTTPS to HTTP and back.
    EXPECT_TRUE(Download(Https("/goto?" + Http("/image.png")), bytes));
    EXPECT_EQ(bytes, Image());
    EXPECT_TRUE(Download(Http("/goto?" + Https("/redirect")), bytes));
    EXPECT_EQ(bytes, Image());
    // A trusted certificate issued to another host name is refused.
    ASSERT_NE(otherName_->Port(), 0);
    IEURLCertificateFile = dir_->File("other.pem");
    EXPECT_FALSE(Download("https://127.0.0.1:" + std::to_string(otherName_->Port()) + "/image.png", bytes));
}

TEST_F(URLTest, FtpSendsUserAndPasswordAndReadsTheFileBelowTheLogin) {
    ASSERT_NE(ftp_->Port(), 0);
    const std::string server = "127.0.0.1:" + std::to_string(ftp_->Port());
    Bytes bytes;
    EXPECT_TRUE(Download("ftp://me:secret@" + server + "/dir/image.png", bytes));
    EXPECT_EQ(bytes, Image());
    EXPECT_FALSE(Download("ftp://me:wrong@" + server + "/dir/image.png", bytes));
    EXPECT_FALSE(Download("ftp://me:secret@" + server + "/dir/none.png", bytes));
}

TEST_F(URLTest, ComponentLoadsThroughLoadFromFile) {
    TVuridArIO io;
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.SetAborting(true);   // left over from an earlier failure
    io.LoadFromFile(W(Http("/redirect")));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 7);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 5);
    const TRGB pixel = io.IEBitmap()->GetPixelAsRGB(3, 2);
    EXPECT_EQ(pixel.r, 255);
    EXPECT_EQ(pixel.g, 0);
    EXPECT_EQ(pixel.b, 0);
    EXPECT_EQ(finished, 1);

    finished = 0;
    io.LoadFromURL(W(Http("/missing")));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 7);   // the image is kept
}

TEST_F(URLTest, AsynchronousLoadRunsOnAWorker) {
    TIEBitmap image;
    TVuridArIO io;
    io.SetAttachedIEBitmap(&image);   // not owned: calls go to a worker thread
    io.SetRunAsync(true);
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.LoadFromURL(W(Http("/image.png")));
    io.WaitThreads(false);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(image.GetWidth(), 7);
    EXPECT_EQ(image.GetHeight(), 5);
    EXPECT_EQ(finished, 1);
}

}  // namespace
