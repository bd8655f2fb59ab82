package main

// render writes a value the way it travels in gob, in the one-line form that the C++ tests
// also produce from what their decoder read (tests/unit/gob_render.h):
//
//	nil                 a nil interface
//	true false          bool
//	i:N u:N             signed, unsigned integers (every Go int and uint kind)
//	f:BITS              float, the float64's bits as 16 hex digits
//	c:BITS,BITS         complex, real then imaginary part
//	"..."               string; bytes outside 0x20-0x7e and " and \ as \xNN
//	b:HEX               []byte
//	{Name:v Name:v}     struct, the fields that are sent, in order
//	[v v]               slice or array
//	map[k:v k:v]        map, entries sorted by the rendered key
//	<NAME>v             interface holding a value of the type registered as NAME
//	gob:HEX bin:HEX     payload of a GobEncoder, BinaryMarshaler (text:HEX for a
//	                    TextMarshaler, which Go's encoder does not use)

import (
	"encoding"
	"encoding/gob"
	"fmt"
	"math"
	"reflect"
	"sort"
	"strings"
)

var (
	gobEncoderType    = reflect.TypeOf((*gob.GobEncoder)(nil)).Elem()
	binaryMarshalType = reflect.TypeOf((*encoding.BinaryMarshaler)(nil)).Elem()
)

// customNames holds the types registered with gob.RegisterName.
var customNames = map[reflect.Type]string{}

func registerName(name string, v interface{}) {
	gob.RegisterName(name, v)
	customNames[reflect.TypeOf(v)] = name
}

// registeredName is the name gob.Register gives a type.
func registeredName(t reflect.Type) string {
	if n, ok := customNames[t]; ok {
		return n
	}
	if t.Name() == "" {
		return t.String()
	}
	if t.PkgPath() == "" {
		return t.Name()
	}
	return t.PkgPath() + "." + t.Name()
}

func quote(b []byte) string {
	var sb strings.Builder
	sb.WriteByte('"')
	for _, c := range b {
		if c >= 0x20 && c <= 0x7e && c != '"' && c != '\\' {
			sb.WriteByte(c)
		} else {
			fmt.Fprintf(&sb, "\\x%02x", c)
		}
	}
	sb.WriteByte('"')
	return sb.String()
}

// marshaled returns the payload when the value's type (or its pointer) marshals itself,
// in gob's order of preference.
func marshaled(v reflect.Value) (string, []byte, bool) {
	try := func(v reflect.Value) (string, []byte, bool) {
		t := v.Type()
		var data []byte
		var err error
		var kind string
		switch {
		case t.Implements(gobEncoderType):
			kind = "gob"
			data, err = v.Interface().(gob.GobEncoder).GobEncode()
		case t.Implements(binaryMarshalType):
			kind = "bin"
			data, err = v.Interface().(encoding.BinaryMarshaler).MarshalBinary()
		default:
			return "", nil, false
		}
		if err != nil {
			panic(err)
		}
		return kind, data, true
	}
	if k, d, ok := try(v); ok {
		return k, d, ok
	}
	if v.Kind() != reflect.Pointer {
		p := reflect.New(v.Type())
		p.Elem().Set(v)
		return try(p)
	}
	return "", nil, false
}

func isMarshaler(t reflect.Type) bool {
	for t.Kind() == reflect.Pointer {
		t = t.Elem()
	}
	p := reflect.PointerTo(t)
	for _, i := range []reflect.Type{gobEncoderType, binaryMarshalType} {
		if t.Implements(i) || p.Implements(i) {
			return true
		}
	}
	return false
}

func render(v reflect.Value) string {
	if !v.IsValid() {
		return "nil"
	}
	if kind, data, ok := marshaled(v); ok {
		return fmt.Sprintf("%s:%x", kind, data)
	}
	for v.Kind() == reflect.Pointer {
		v = v.Elem()
	}
	switch v.Kind() {
	case reflect.Bool:
		return fmt.Sprint(v.Bool())
	case reflect.Int, reflect.Int8, reflect.Int16, reflect.Int32, reflect.Int64:
		return fmt.Sprintf("i:%d", v.Int())
	case reflect.Uint, reflect.Uint8, reflect.Uint16, reflect.Uint32, reflect.Uint64, reflect.Uintptr:
		return fmt.Sprintf("u:%d", v.Uint())
	case reflect.Float32, reflect.Float64:
		return fmt.Sprintf("f:%016x", math.Float64bits(v.Float()))
	case reflect.Complex64, reflect.Complex128:
		c := v.Complex()
		return fmt.Sprintf("c:%016x,%016x", math.Float64bits(real(c)), math.Float64bits(imag(c)))
	case reflect.String:
		return quote([]byte(v.String()))
	case reflect.Slice, reflect.Array:
		if v.Kind() == reflect.Slice && v.Type().Elem().Kind() == reflect.Uint8 {
			return fmt.Sprintf("b:%x", v.Bytes())
		}
		parts := make([]string, v.Len())
		for i := range parts {
			parts[i] = render(v.Index(i))
		}
		return "[" + strings.Join(parts, " ") + "]"
	case reflect.Map:
		parts := make([]string, 0, v.Len())
		keys := map[string]string{}
		for it := v.MapRange(); it.Next(); {
			k := render(it.Key())
			keys[k] = render(it.Value())
			parts = append(parts, k)
		}
		sort.Strings(parts)
		for i, k := range parts {
			parts[i] = k + ":" + keys[k]
		}
		return "map[" + strings.Join(parts, " ") + "]"
	case reflect.Struct:
		var parts []string
		for i := 0; i < v.NumField(); i++ {
			f := v.Type().Field(i)
			if fv, ok := sentField(f, v.Field(i)); ok {
				parts = append(parts, f.Name+":"+render(fv))
			}
		}
		return "{" + strings.Join(parts, " ") + "}"
	case reflect.Interface:
		if v.IsNil() {
			return "nil"
		}
		e := v.Elem()
		return "<" + registeredName(e.Type()) + ">" + render(e)
	}
	panic("cannot render " + v.Type().String())
}

// sentField reports whether gob sends this struct field, as its encoder decides.
func sentField(f reflect.StructField, v reflect.Value) (reflect.Value, bool) {
	if !f.IsExported() {
		return v, false
	}
	t := f.Type
	for t.Kind() == reflect.Pointer {
		t = t.Elem()
	}
	if t.Kind() == reflect.Chan || t.Kind() == reflect.Func {
		return v, false
	}
	if isMarshaler(f.Type) {
		if v.Kind() == reflect.Pointer && v.IsNil() {
			return v, false
		}
		return v, !isZero(v)
	}
	for v.Kind() == reflect.Pointer {
		if v.IsNil() {
			return v, false
		}
		v = v.Elem()
	}
	switch v.Kind() {
	case reflect.Struct, reflect.Array:
		return v, true
	case reflect.Map, reflect.Interface:
		return v, !v.IsNil()
	}
	return v, !isZero(v)
}

func isZero(v reflect.Value) bool {
	switch v.Kind() {
	case reflect.Array:
		for i := 0; i < v.Len(); i++ {
			if !isZero(v.Index(i)) {
				return false
			}
		}
		return true
	case reflect.Map, reflect.Slice, reflect.String:
		return v.Len() == 0
	case reflect.Bool:
		return !v.Bool()
	case reflect.Complex64, reflect.Complex128:
		return v.Complex() == 0
	case reflect.Chan, reflect.Func, reflect.Interface, reflect.Pointer:
		return v.IsNil()
	case reflect.Int, reflect.Int8, reflect.Int16, reflect.Int32, reflect.Int64:
		return v.Int() == 0
	case reflect.Float32, reflect.Float64:
		return v.Float() == 0
	case reflect.Uint, reflect.Uint8, reflect.Uint16, reflect.Uint32, reflect.Uint64, reflect.Uintptr:
		return v.Uint() == 0
	case reflect.Struct:
		for i := 0; i < v.NumField(); i++ {
			if !isZero(v.Field(i)) {
				return false
			}
		}
		return true
	}
	panic("isZero: " + v.Type().String())
}
