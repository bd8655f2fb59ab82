// Command smokeserver is the Linux side of the Windows smoke test: an HTTPS server on
// 127.0.0.1 with a certificate from a fresh private CA (written as PEM for the client to
// trust), and a plain TCP echo server that a Winsock client can reach. It prints one line,
// "READY HTTPS_URL ECHO_PORT", and stops when its standard input closes or after -life.
package main

import (
	"bufio"
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/rsa"
	"crypto/tls"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/pem"
	"flag"
	"fmt"
	"io"
	"log"
	"math/big"
	"net"
	"net/http"
	"os"
	"time"
)

func main() {
	caFile := flag.String("ca", "", "where to write the CA certificate (PEM)")
	otherFile := flag.String("other-ca", "", "where to write an unrelated CA certificate (PEM)")
	useRSA := flag.Bool("rsa", false, "RSA-2048 keys instead of ECDSA P-256")
	ipAsDNS := flag.Bool("ip-dns", false, "name 127.0.0.1 among the DNS names too")
	life := flag.Duration("life", 2*time.Minute, "stop after this long")
	flag.Parse()
	if *caFile == "" {
		log.Fatal("-ca is required")
	}
	caPEM, cert, err := certificates(*useRSA, *ipAsDNS)
	if err != nil {
		log.Fatal(err)
	}
	if err := os.WriteFile(*caFile, caPEM, 0o644); err != nil {
		log.Fatal(err)
	}
	if *otherFile != "" {
		otherPEM, _, err := certificates(*useRSA, *ipAsDNS)
		if err != nil {
			log.Fatal(err)
		}
		if err := os.WriteFile(*otherFile, otherPEM, 0o644); err != nil {
			log.Fatal(err)
		}
	}

	tlsListener, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		log.Fatal(err)
	}
	server := &http.Server{
		Handler: http.HandlerFunc(func(w http.ResponseWriter, r *http.Request) {
			fmt.Fprintf(w, "hello over %s from %s\n", tlsVersion(r.TLS), r.UserAgent())
		}),
		TLSConfig: &tls.Config{Certificates: []tls.Certificate{cert}, NextProtos: []string{"http/1.1"}},
		ErrorLog:  log.New(os.Stderr, "smokeserver: ", 0),
	}
	go server.ServeTLS(tlsListener, "", "")

	echo, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		log.Fatal(err)
	}
	go func() {
		for {
			conn, err := echo.Accept()
			if err != nil {
				return
			}
			go func() {
				defer conn.Close()
				conn.SetDeadline(time.Now().Add(30 * time.Second))
				line, err := bufio.NewReader(conn).ReadString('\n')
				if err == nil {
					io.WriteString(conn, "echo "+line)
				}
			}()
		}
	}()

	fmt.Printf("READY https://127.0.0.1:%d/ %d\n", tlsListener.Addr().(*net.TCPAddr).Port,
		echo.Addr().(*net.TCPAddr).Port)
	os.Stdout.Sync()
	done := make(chan struct{})
	go func() { io.Copy(io.Discard, os.Stdin); close(done) }()
	select {
	case <-done:
	case <-time.After(*life):
	}
}

func tlsVersion(state *tls.ConnectionState) string {
	if state == nil {
		return "plain TCP"
	}
	switch state.Version {
	case tls.VersionTLS13:
		return "TLS 1.3"
	case tls.VersionTLS12:
		return "TLS 1.2"
	}
	return fmt.Sprintf("TLS 0x%04x", state.Version)
}

// certificates makes a CA and a server certificate for 127.0.0.1 and localhost signed by it,
// the same shape as the end-to-end suite's. With ipAsDNS the address is also a DNS name, for
// TLS clients that match host names against DNS names only.
func certificates(useRSA, ipAsDNS bool) ([]byte, tls.Certificate, error) {
	newKey := func() (any, any, error) {
		if useRSA {
			k, err := rsa.GenerateKey(rand.Reader, 2048)
			if err != nil {
				return nil, nil, err
			}
			return k, &k.PublicKey, nil
		}
		k, err := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
		if err != nil {
			return nil, nil, err
		}
		return k, &k.PublicKey, nil
	}
	caKey, caPub, err := newKey()
	if err != nil {
		return nil, tls.Certificate{}, err
	}
	now := time.Now()
	caTemplate := &x509.Certificate{
		SerialNumber:          big.NewInt(1),
		Subject:               pkix.Name{CommonName: "kx windows smoke CA"},
		NotBefore:             now.Add(-time.Hour),
		NotAfter:              now.Add(24 * time.Hour),
		KeyUsage:              x509.KeyUsageCertSign | x509.KeyUsageCRLSign,
		BasicConstraintsValid: true,
		IsCA:                  true,
	}
	caDER, err := x509.CreateCertificate(rand.Reader, caTemplate, caTemplate, caPub, caKey)
	if err != nil {
		return nil, tls.Certificate{}, err
	}
	caCert, _ := x509.ParseCertificate(caDER)
	key, pub, err := newKey()
	if err != nil {
		return nil, tls.Certificate{}, err
	}
	template := &x509.Certificate{
		SerialNumber: big.NewInt(2),
		Subject:      pkix.Name{CommonName: "127.0.0.1"},
		NotBefore:    now.Add(-time.Hour),
		NotAfter:     now.Add(24 * time.Hour),
		KeyUsage:     x509.KeyUsageDigitalSignature | x509.KeyUsageKeyEncipherment,
		ExtKeyUsage:  []x509.ExtKeyUsage{x509.ExtKeyUsageServerAuth},
		DNSNames:     []string{"localhost"},
		IPAddresses:  []net.IP{net.IPv4(127, 0, 0, 1)},
	}
	if ipAsDNS {
		template.DNSNames = append(template.DNSNames, "127.0.0.1")
	}
	der, err := x509.CreateCertificate(rand.Reader, template, caCert, pub, caKey)
	if err != nil {
		return nil, tls.Certificate{}, err
	}
	caPEM := pemBlock(caDER)
	return caPEM, tls.Certificate{Certificate: [][]byte{der}, PrivateKey: key}, nil
}

func pemBlock(der []byte) []byte {
	return pem.EncodeToMemory(&pem.Block{Type: "CERTIFICATE", Bytes: der})
}
